// What the kit's two programs say to each other: the judge (giudice), built by the kit
// alone, writes a plan of calls; the driver (controlli), built with the learner's car,
// makes those calls and writes what it observed. The judge alone decides whether a rule
// holds, from what it planned and what came back.
//
// The plan, one line each:
//   kit-piano 1
//   nonce TOKEN                   to be copied into the observations
//   nuova MARCA COLORE NUMERO     a new car (the previous one is destroyed first)
//   MostraStato | AvviaMotore | SaliMarcia | ScalaMarcia | GetSerbatoio
//   SetSerbatoio LITRI
//   programma                     R14's plan: the demonstration is run, not a car driven
// The observations, after the lines "kit-osservazioni 1", "nonce TOKEN" and
// "membri WORD...", one record per call of the plan, in its order:
//   c INDEX LENGTH RESULT EXTRA\n BYTES \n
// BYTES are what the call wrote (LENGTH bytes) and, for `nuova`, the new car's report
// (EXTRA bytes; 0 elsewhere); RESULT is the returned number, or "-". A call that
// threw writes "e INDEX LENGTH\n WHAT \n" instead, one the car cannot make (a member it
// lacks) "n INDEX\n". The line "fine" closes a run that reached the end of the plan.
#pragma once

#include <string_view>

namespace kit::protocol {

constexpr std::string_view kPlanHeader = "kit-piano 1";
constexpr std::string_view kObservationsHeader = "kit-osservazioni 1";
constexpr std::string_view kNonce = "nonce";
constexpr std::string_view kMembers = "membri";
constexpr std::string_view kEnd = "fine";

constexpr std::string_view kNew = "nuova";
constexpr std::string_view kProgram = "programma";

// The members a car may have, as the observations' "membri" line names them. The
// *-numero words say that the member returns a number, as the rules need.
constexpr std::string_view kConstructor = "costruttore";
constexpr std::string_view kMostraStato = "MostraStato";
constexpr std::string_view kAvviaMotore = "AvviaMotore";
constexpr std::string_view kSaliMarcia = "SaliMarcia";
constexpr std::string_view kScalaMarcia = "ScalaMarcia";
constexpr std::string_view kSetSerbatoio = "SetSerbatoio";
constexpr std::string_view kGetSerbatoio = "GetSerbatoio";
constexpr std::string_view kSetSerbatoioNumber = "SetSerbatoio-numero";
constexpr std::string_view kGetSerbatoioNumber = "GetSerbatoio-numero";
// No constructor the checks can call, but one taking char* for brand and colour, which a
// text in quotes (a const char*) does not convert to.
constexpr std::string_view kConstructorCharPointer = "costruttore-char";

// The byte every byte of a car's storage holds before its constructor runs: a field the
// constructor leaves alone then reads the same every run (an int 0xa5a5a5a5, a negative
// number no rule allows).
constexpr unsigned char kStoragePattern = 0xa5;

}  // namespace kit::protocol
