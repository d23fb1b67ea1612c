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
// lacks) "n INDEX\n". The line "fine" closes a run that reached the end of the plan. The
// judge reads a record whose INDEX is not its place in the plan, or whose sizes are past
// kCaptureLimit or the file's end, as observations that are not the kit's (a failure of
// the rule, never a pass), and a run without "fine" as one cut short.
//
// The verdict document that `giudice giudica --json=FILE` writes, for the teacher's grader
// (one JSON object, UTF-8, version 1; later versions only add keys):
//   "verdict": 1            the document's version
//   "rule": "R05"
//   "status": "pass" | "fail" | "unstable"   (unstable: two runs of the same plan judged
//                           differently, --osservazioni2; the rule fails)
//   "cause": null on a pass; else "wrong" (the car answered, not as the rule asks),
//            "timeout" (the caller said the run ran out of time), "crash" (it ended by a
//            signal, or the demonstration by an exit code not 0), "early-exit" (it exited
//            before the end of the plan), "output-too-long" (what a call wrote passed what
//            the kit keeps), "malformed" (records that are not the kit's), "incomplete"
//            (the run stopped after its last call, without "fine"), "missing-member"
//   "message": the whole Italian text printed on a failure; "" on a pass
//   "calls": the calls that led to the failure, as the learner writes them ([] if none)
//   "expected", "got": the texts compared, or null; "hint": the hint, or null
//   "output": what the car (or the demonstration) itself wrote in the failing call, or
//             null; each byte that is not UTF-8 is U+FFFD
//   "note": a passing check's note (the form of a rule of two forms it follows), or null
// status and cause are decided with the verdict, never read back from the message. In
// every text but "output" a byte that is not UTF-8 is shown as the messages show it, \xNN.
#pragma once

#include <cstddef>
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

// The bytes of a call's output that the driver keeps: a record's LENGTH and EXTRA are
// never more, and a call that wrote this much may have written more.
constexpr std::size_t kCaptureLimit = std::size_t{64} * 1024;

// The byte every byte of a car's storage holds before its constructor runs: a field the
// constructor leaves alone then reads the same every run (an int 0xa5a5a5a5, a negative
// number no rule allows).
constexpr unsigned char kStoragePattern = 0xa5;

}  // namespace kit::protocol
