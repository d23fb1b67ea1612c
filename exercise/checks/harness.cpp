/*
 * Runs the judge's side of the checks: it plans calls on a car, reads back what the driver
 * recorded for them, and turns any difference into an explained failure. A Session works in two
 * modes. While planning, Call() appends each line to the plan and answers from a built-in model;
 * given a plan and the driver's observations, it answers the same calls, in the same order, from
 * the parsed records. Draw supplies repeatable values, ReadReport() and TextHint() interpret what
 * the car wrote, and Fail() and FailWith() throw the resulting message. When the records stop
 * early, Unfinished() combines the calls made so far with the way the process ended, as worded by
 * NormalEnding() and Ending().
 */
#include "harness.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "protocol.hpp"

namespace kit {
namespace {

namespace protocol = kit::protocol;

// `bytes` shown, indented, up to `limit` bytes (never cutting a UTF-8 character), and
// how many more there were.
std::string Indented(std::string_view bytes, std::size_t limit) {
  constexpr unsigned char kContinuationMask = 0xc0;
  constexpr unsigned char kContinuation = 0x80;
  std::size_t shown = std::min(bytes.size(), limit);
  // Steps back while the first byte left out is a continuation byte, so the cut falls before a
  // whole character. With "è" (two bytes) and a limit of 1, byte 1 is a continuation, so `shown`
  // drops to 0. The test `shown < bytes.size()` also keeps the index in range when nothing is cut.
  while (shown > 0 && shown < bytes.size() &&
         (static_cast<unsigned char>(bytes[shown]) & kContinuationMask) == kContinuation) {
    --shown;
  }
  std::string text;
  for (const std::string& line : Shown(bytes.substr(0, shown))) {
    text += "    " + line + "\n";
  }
  if (shown < bytes.size()) {
    // The count is of bytes, not characters, and includes those given up by stepping back above.
    text += "    ... (e altri " + std::to_string(bytes.size() - shown) + " byte)\n";
  }
  return text;
}

std::string CallsText(const Calls& calls) {
  std::string text = "Chiamate:\n";
  for (const std::string& call : calls.List()) {
    text += "    " + call + "\n";
  }
  return text;
}

}  // namespace

constexpr unsigned char kFirstPrintable = 0x20;  // a space; the bytes below are controls
constexpr unsigned char kDelete = 0x7f;

namespace {

// The characters that look like others, or like nothing: shown by code point and name,
// since a learner cannot see them (a no-break space copied from a PDF looks like a
// space, a zero-width space like nothing at all).
struct Named {
  char32_t code;
  std::string_view name;  // cppcheck-suppress unusedStructMember ; read through find_if
};
// An entry must lie between 0x80 and 0xFFFF: FirstNamed() looks only at bytes from 0x80 up, and
// CodePoint() writes just four hex digits. The array size is spelled out, so a new entry needs it
// raised too.
constexpr std::array<Named, 18> kNamed{{
    {0x00a0, "spazio unificatore"},
    {0x00ad, "trattino morbido"},
    {0x2002, "spazio tipografico"},
    {0x2003, "spazio tipografico"},
    {0x2009, "spazio sottile"},
    {0x200a, "spazio sottile"},
    {0x200b, "spazio di larghezza zero"},
    {0x200c, "separatore di larghezza zero"},
    {0x200d, "unione di larghezza zero"},
    {0x2013, "trattino medio"},
    {0x2014, "trattino lungo"},
    {0x2018, "apice tipografico aperto"},
    {0x2019, "apostrofo tipografico"},
    {0x201c, "virgolette tipografiche aperte"},
    {0x201d, "virgolette tipografiche chiuse"},
    {0x202f, "spazio unificatore stretto"},
    {0x2060, "unione di parole"},
    {0xfeff, "BOM, spazio unificatore di larghezza zero"},
}};

// The UTF-8 character that starts `bytes` and its length, or a length of 0 when the
// bytes are not one.
struct Decoded {
  char32_t code = 0;
  std::size_t length = 0;
};
// Takes the length from the high bits of the first byte, then appends six bits from each
// continuation byte. For the bytes e2 80 8b the first gives 2, the others 0 and 0x0b, so the code
// is 0x200b with length 3. `bytes` must not be empty, since its first byte is read
// unconditionally. ASCII and lone continuation bytes also give length 0, so callers handle plain
// characters before they come here.
Decoded Decode(std::string_view bytes) {
  constexpr unsigned char kContinuation = 0x80;
  constexpr unsigned char kContinuationMask = 0xc0;
  constexpr unsigned char kTwo = 0xc0;
  constexpr unsigned char kThree = 0xe0;
  constexpr unsigned char kFour = 0xf0;
  constexpr unsigned char kFive = 0xf8;
  const auto first = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  char32_t code = 0;
  if ((first & kThree) == kTwo) {
    length = 2;
    code = first & 0x1fU;
  } else if ((first & kFour) == kThree) {
    length = 3;
    code = first & 0x0fU;
  } else if ((first & kFive) == kFour) {
    length = 4;
    code = first & 0x07U;
  } else {
    return {};
  }
  // A character cut off by the end of the text counts as undecodable, which also keeps the loop
  // below inside `bytes`.
  if (bytes.size() < length) {
    return {};
  }
  for (std::size_t index = 1; index < length; ++index) {
    const auto next = static_cast<unsigned char>(bytes[index]);
    if ((next & kContinuationMask) != kContinuation) {
      return {};
    }
    code = (code << 6U) | (next & 0x3fU);
  }
  return {code, length};
}

std::optional<std::string_view> NameOf(char32_t code) {
  const auto* const found = std::find_if(kNamed.begin(), kNamed.end(),
                                         [code](const Named& named) { return named.code == code; });
  if (found == kNamed.end()) {
    return std::nullopt;
  }
  return found->name;
}

// Writes four hex digits, highest first: 0x00a0 becomes "U+00A0". Bits above the lowest sixteen
// are not shown, which is enough for the codes in kNamed.
std::string CodePoint(char32_t code) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string text = "U+";
  for (int shift = 12; shift >= 0; shift -= 4) {
    text += kDigits[(code >> static_cast<unsigned>(shift)) & 0xfU];
  }
  return text;
}

// The first character of `bytes` that kNamed names, or nothing.
std::optional<char32_t> FirstNamed(std::string_view bytes) {
  // Advances one byte at a time, even after a character that decoded. The continuation bytes it
  // then meets decode to length 0 and are passed over, so no character is found twice or from its
  // middle.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80U) {
      const Decoded decoded = Decode(bytes.substr(i));
      if (decoded.length != 0 && NameOf(decoded.code)) {
        return decoded.code;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

// Makes every byte visible, one returned string for each line of the input. "a b\nc" gives "a·b⏎"
// and "c". The result is never empty: empty input gives the single entry "(niente)", so a message
// always has something to print under its label.
std::vector<std::string> Shown(std::string_view bytes) {
  if (bytes.empty()) {
    return {"(niente)"};
  }
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    std::string& line = lines.back();
    if (byte == ' ') {
      line += "·";
    } else if (byte == '\n') {
      line += "⏎";
      // Starts a new line only if more bytes follow, so a final newline shows as ⏎ without an
      // empty line after it.
      if (i + 1 < bytes.size()) {
        lines.emplace_back();
      }
    } else if (byte == '\t') {
      line += "→";
    } else if (byte == '\r') {
      line += "\\r";
    } else if (byte >= kFirstPrintable && byte < kDelete) {
      line += static_cast<char>(byte);
    } else if (const Decoded decoded = Decode(bytes.substr(i)); decoded.length == 0) {
      // A control byte, or one that starts no UTF-8 character.
      line += "\\x";
      // Two hex digits, high then low: byte 0x1b is shown as \x1b.
      line += kDigits[byte / kDigits.size()];
      line += kDigits[byte % kDigits.size()];
    } else {
      if (const auto name = NameOf(decoded.code)) {
        line += "[" + CodePoint(decoded.code) + ": " + std::string(*name) + "]";
      } else {
        line += bytes.substr(i, decoded.length);
      }
      // The loop's own increment covers one byte of the character, so only the rest are skipped
      // here.
      i += decoded.length - 1;
    }
  }
  return lines;
}

namespace {

// Changes only A to Z and leaves other bytes as they are, so UTF-8 sequences stay intact and the
// result does not depend on the locale.
std::string Lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](char character) {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                : character;
  });
  return result;
}

std::size_t SkipSpaces(std::string_view line, std::size_t position) {
  while (position < line.size() && line[position] == ' ') {
    ++position;
  }
  return position;
}

// The number after `name`, then spaces and "=" (or ":"), in `line`.
std::optional<long long> NumberAfter(std::string_view line, std::string_view name) {
  // Looks only at the first place where `name` occurs. If no "=" or ":" follows it there, the line
  // yields nothing, even if the name occurs again later.
  const std::size_t found = line.find(name);
  if (found == std::string_view::npos) {
    return std::nullopt;
  }
  std::size_t position = SkipSpaces(line, found + name.size());
  if (position >= line.size() || (line[position] != '=' && line[position] != ':')) {
    return std::nullopt;
  }
  const std::string_view digits = line.substr(SkipSpaces(line, position + 1));
  long long value = 0;
  // Stops at the first byte that is not part of the number, so "serbatoio = 5 litri di carburante"
  // gives 5. A minus sign is accepted; a plus sign, or a value too large for long long, gives
  // nothing.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end == digits.data()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

// Goes through the report line by line and keeps the first value found for each field, so later
// lines cannot change it. A field that no line supplies stays empty, which lets the caller tell
// "not reported" from zero or from an engine that is off. The names passed to NumberAfter() have
// to be lower case, because the line has been lowered.
State ReadReport(std::string_view report) {
  State state;
  while (!report.empty()) {
    const std::size_t end = report.find('\n');
    // Read in lower case, so that "Marcia = 1" still tells the gear: R01 shows the slip.
    const std::string line = Lower(report.substr(0, end));
    // A last line without a newline is still read; the remainder then becomes empty and ends the
    // loop.
    report = end == std::string_view::npos ? std::string_view{} : report.substr(end + 1);
    if (!state.marcia) {
      state.marcia = NumberAfter(line, "marcia");
    }
    if (!state.serbatoio) {
      state.serbatoio = NumberAfter(line, "serbatoio");
    }
    if (!state.motoreAcceso && line.find("motore") != std::string::npos) {
      if (line.find("acceso") != std::string::npos) {
        state.motoreAcceso = true;
      } else if (line.find("spento") != std::string::npos) {
        state.motoreAcceso = false;
      }
    }
  }
  return state;
}

// Builds the message in a fixed order: calls, what was compared, expected, obtained, hint, then
// legends for the marks that appear. The failure also carries the calls, the full expected and
// obtained bytes and the hint as separate fields, and these are not cut at `shownLimit`. It always
// ends by throwing.
void Fail(const Calls& calls, const Comparison& comparison) {
  std::string text = CallsText(calls);
  text += std::string(comparison.what) + "\n";
  text += "  " + std::string(comparison.expectedLabel) + ":\n" +
          Indented(comparison.expected, comparison.shownLimit);
  text += "  ottenuto:\n" + Indented(comparison.got, comparison.shownLimit);
  // A hint attached to the calls takes precedence over the one that came with the comparison.
  const std::string_view hint = calls.Hint().empty() ? comparison.hint : calls.Hint();
  if (!hint.empty()) {
    text += "Suggerimento: " + std::string(hint) + "\n";
  }
  const auto shows_marks = [](std::string_view bytes) {
    return bytes.find_first_of(" \n") != std::string_view::npos;
  };
  // The legend is added only if a space or newline occurs in either text, since otherwise neither
  // mark is displayed.
  if (shows_marks(comparison.expected) || shows_marks(comparison.got)) {
    text += "(· è uno spazio, ⏎ un a capo)\n";
  }
  if (FirstNamed(comparison.expected) || FirstNamed(comparison.got)) {
    text += "([U+XXXX: nome] è un carattere che non si vede, o che si vede come un altro)\n";
  }
  // Each piece above ends with a newline, so exactly one is left over at the end to remove.
  text.pop_back();
  Failure failure(text);
  failure.calls = calls.List();
  failure.expected = std::string(comparison.expected);
  failure.got = std::string(comparison.got);
  if (!hint.empty()) {
    failure.hint = std::string(hint);
  }
  throw failure;
}

// The counterpart of Fail() for problems that have no expected and obtained texts to set side by
// side; the cause comes from the explanation. Here too a hint from the calls wins, and the
// function always throws.
void FailWith(const Calls& calls, const Explanation& explanation) {
  std::string text = CallsText(calls) + std::string(explanation.message);
  const std::string_view hint = calls.Hint().empty() ? explanation.hint : calls.Hint();
  if (!hint.empty()) {
    text += "\nSuggerimento: " + std::string(hint);
  }
  Failure failure(text, explanation.cause);
  failure.calls = calls.List();
  if (!hint.empty()) {
    failure.hint = std::string(hint);
  }
  throw failure;
}

std::string_view CauseName(Cause cause) {
  switch (cause) {
    case Cause::kWrong:
      return "wrong";
    case Cause::kTimeout:
      return "timeout";
    case Cause::kCrash:
      return "crash";
    case Cause::kEarlyExit:
      return "early-exit";
    case Cause::kOutputTooLong:
      return "output-too-long";
    case Cause::kMalformed:
      return "malformed";
    case Cause::kIncomplete:
      return "incomplete";
    case Cause::kMissingMember:
      return "missing-member";
  }
  // Reached only by a value that matches no enumerator. Leaving out a default case lets a compiler
  // that checks enum switches report an enumerator nobody handled.
  return "wrong";
}

// Tries the most specific explanation first and returns the first that fits, or an empty string.
// The order matters: an extra newline also leaves the expected text contained in `got`, so the
// general "something else was written too" test must come after the newline tests.
std::string TextHint(std::string_view expected, std::string_view got) {
  const auto ends_with = [](std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
  };
  // Without this, the search for `expected` further down would succeed in any output, since an
  // empty string is found everywhere.
  if (expected.empty()) {
    return "";
  }
  if (got.empty()) {
    return "non è stato scritto niente: il testo va scritto sullo standard output "
           "(std::cout, printf o puts).";
  }
  if (std::string(expected) + "\n" == got) {
    return "questo messaggio non va a capo: togli '\\n' (o std::endl) dopo il testo.";
  }
  if (ends_with(expected, "\n") && expected.substr(0, expected.size() - 1) == got) {
    return "manca l'a capo alla fine: aggiungi '\\n' (o std::endl) dopo il testo.";
  }
  // Handles output that has its newline but lost the space before it: expected "a b \n" against "a
  // b\n". The hint then quotes the last word with its spaces, here " b ", found by searching
  // backwards from just before the final space.
  if (ends_with(expected, " \n") &&
      std::string(expected.substr(0, expected.size() - 2)) + "\n" == got) {
    const std::string_view text = expected.substr(0, expected.size() - 1);
    const std::size_t from = text.rfind(' ', text.size() - 2);  // its last word, with the space
    return "manca lo spazio alla fine del testo, prima dell'a capo: il testo finisce con "
           "uno spazio (\"..." +
           std::string(text.substr(from == std::string_view::npos ? 0 : from)) + "\").";
  }
  // Applies only if the expected text has no such character itself. NameOf() always has a value
  // here, because FirstNamed() returns only codes that it knows.
  if (const auto code = FirstNamed(got); code && !FirstNamed(expected)) {
    return "nel testo c'è " + CodePoint(*code) + " (" + std::string(*NameOf(*code)) +
           "), un carattere che non si vede o si vede come un altro: viene di solito da un "
           "testo copiato da un PDF o da una pagina web. Cancellalo e riscrivi il testo a mano.";
  }
  if (got.find(expected) != std::string_view::npos) {
    return "c'è il testo giusto, ma è stato scritto anche altro.";
  }
  if (Lower(expected) == Lower(got)) {
    return "controlla le maiuscole e le minuscole.";
  }
  return "";
}

namespace {

// splitmix64: the same numbers from the same seed on every machine and library, which
// the standard library's distributions do not promise.
std::uint64_t Mixed(std::uint64_t& state) {
  constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ULL;
  constexpr std::uint64_t kFirst = 0xbf58476d1ce4e5b9ULL;
  constexpr std::uint64_t kSecond = 0x94d049bb133111ebULL;
  // Advances the caller's state, so successive calls give successive numbers. The arithmetic is
  // unsigned and wraps modulo 2^64 by definition.
  state += kGolden;
  std::uint64_t value = state;
  value = (value ^ (value >> 30U)) * kFirst;
  value = (value ^ (value >> 27U)) * kSecond;
  return value ^ (value >> 31U);
}

}  // namespace

// Folds the rule's characters into the seed one after another, mixing after each, so both the
// characters and their order affect the sequence. The same seed and rule always give the same
// draws, which lets a run be repeated exactly.
Draw::Draw(std::uint64_t seed, std::string_view rule) : state_(seed) {
  for (const char character : rule) {
    state_ = state_ * 131U + static_cast<unsigned char>(character);
    (void)Mixed(state_);
  }
}

// Both ends are included: Between(1, 5) has a span of 5, so the remainder runs from 0 to 4 and the
// result from 1 to 5. `low` must not be greater than `high`.
long long Draw::Between(long long low, long long high) {
  const auto span = static_cast<std::uint64_t>(high - low) + 1U;
  return low + static_cast<long long>(Mixed(state_) % span);
}

// Gives 32 hex digits from two draws. Each 64-bit value supplies 16 digits of four bits, lowest
// first, and is used up exactly.
std::string Draw::Token() {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string token;
  for (int part = 0; part < 2; ++part) {
    std::uint64_t value = Mixed(state_);
    for (int digit = 0; digit < 16; ++digit) {
      token += kDigits[value % kDigits.size()];
      value /= kDigits.size();
    }
  }
  return token;
}

// Starts in planning mode, where no records exist and Call() builds the plan.
Session::Session() : planning_(true) {}

namespace {

// Reads what `text` holds from `position`: a line, without its end.
std::optional<std::string_view> Line(std::string_view text, std::size_t& position) {
  // Only a line that has its newline counts. For a partial one `position` stays where it was,
  // which is how the reader recognises a record cut short.
  const std::size_t end = text.find('\n', position);
  if (end == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view line = text.substr(position, end - position);
  position = end + 1;
  return line;
}

// Splits at every single space, so two spaces in a row give an empty word between them and shift
// the words after it. A trailing space adds no word, and an empty line gives none. The views point
// into `line`, which must outlive them.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const std::size_t space = line.find(' ');
    words.push_back(line.substr(0, space));
    line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
  }
  return words;
}

std::optional<std::size_t> Size(std::string_view word) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word has to be digits: an empty word, "12x", a sign or a value too large for size_t
  // is refused rather than read in part.
  if (error != std::errc{} || end != word.data() + word.size()) {
    return std::nullopt;
  }
  return value;
}

// The number `word` holds, every byte of it, or nothing.
std::optional<long double> LongDouble(std::string_view word) {
  const std::string number(word);
  std::size_t used = 0;
  try {
    const long double value = std::stold(number, &used);
    // std::stold stops quietly at the first byte it cannot use, so the count it reports is
    // compared with the length of the word: "12x" uses two bytes of three and is refused.
    if (used == number.size()) {
      return value;
    }
  } catch (const std::exception&) {  // not a number, or out of range
  }
  return std::nullopt;
}

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the driver's file, then the token
Session::Session(std::vector<std::string> plan, std::string_view observations,
                 std::string_view nonce)
    : planning_(false), plan_(std::move(plan)) {
  // Expects three lines before any record: the header, the nonce of this run and the car's
  // members. An entirely absent header is treated as an early stop, explained later by how the
  // process ended; a wrong or incomplete opening is marked as garbled. In both cases the member
  // list stays empty and no record is read.
  std::size_t position = 0;
  const auto header = Line(observations, position);
  if (!header) {
    return;  // nothing came: the driver stopped before its first word
  }
  const auto nonce_line = Line(observations, position);
  const auto members = Line(observations, position);
  if (*header != protocol::kObservationsHeader || !nonce_line || !members ||
      *nonce_line != std::string(protocol::kNonce) + " " + std::string(nonce) ||
      Words(*members).empty() || Words(*members)[0] != protocol::kMembers) {
    garbled_ = "le prime righe non sono quelle che il kit aspetta";
    return;
  }
  const std::vector<std::string_view> words = Words(*members);
  members_.assign(words.begin(), words.end());
  // Reading stops at the end line, at a record cut short or at the first garbled one. The records
  // accepted before that point are kept, so the checks can still use them.
  while (position < observations.size() && ReadRecord(observations, position)) {
  }
}

// Reads one record: a line of words, then for kinds "c" and "e" the counted bytes and a closing
// newline. For instance "c 7 20 - 0" announces call 7, 20 bytes written, no result and no report.
// Since the payload is taken by length, newlines or text resembling a record inside a car's output
// are not parsed as records. Returns true only if a record was added and another may follow.
bool Session::ReadRecord(std::string_view observations, std::size_t& position) {
  const auto line = Line(observations, position);
  if (!line) {
    return false;  // cut short: the driver stopped in the middle of a line
  }
  const std::vector<std::string_view> words = Words(*line);
  if (words.size() == 1 && words[0] == protocol::kEnd) {
    // The end line makes the record complete only if it is the very last thing in the file.
    complete_ = position == observations.size();
    if (!complete_) {
      garbled_ = "altre righe dopo la riga \"fine\"";
    }
    return false;
  }
  Record record;
  Sizes sizes;
  if (!InPlace(words) || !Head(words, record, sizes)) {
    return false;
  }
  const std::size_t length = sizes.written;
  const std::size_t extra = sizes.report;
  // A call the car lacks is recorded by its line alone, with no payload or closing newline to
  // consume.
  if (record.kind == Record::Kind::kUnavailable) {
    records_.push_back(std::move(record));
    return true;
  }
  // What is left of the file, compared without a sum that could overflow.
  const std::size_t left = observations.size() - position;
  // Each subtraction happens only after the previous test has shown that it cannot go below zero.
  // The last test requires one more byte for the closing newline.
  if (length > left || extra > left - length || left - length - extra < 1) {
    return false;  // cut short: the driver stopped while it wrote the record
  }
  if (observations[position + length + extra] != '\n') {
    garbled_ = "un resoconto più lungo di quanto dice";
    return false;
  }
  record.observation.written = std::string(observations.substr(position, length));
  record.observation.report = std::string(observations.substr(position + length, extra));
  position += length + extra + 1;
  records_.push_back(std::move(record));
  return true;
}

// Accepts only a known kind whose number equals the count of records already read. With two
// records read, 2 is right, 1 is a repetition and 3 skips a call; any number not below the plan's
// length is reported as one too many.
bool Session::InPlace(const std::vector<std::string_view>& words) {
  const std::optional<std::size_t> index = words.size() >= 2 ? Size(words[1]) : std::nullopt;
  const bool known = !words.empty() && (words[0] == "c" || words[0] == "e" || words[0] == "n");
  if (!index || !known) {
    garbled_ = "una riga che il kit non conosce";
    return false;
  }
  // Each call of the plan has one record, in the plan's order: a number out of order,
  // repeated or past the plan is not the driver's.
  const std::string got = std::to_string(*index);
  if (*index >= plan_.size()) {
    garbled_ = "un resoconto in più, il numero " + got + ", per un piano di " +
               std::to_string(plan_.size()) + " chiamate";
  } else if (*index < records_.size()) {
    garbled_ = "il resoconto numero " + got + " ripetuto";
  } else if (*index > records_.size()) {
    garbled_ =
        "il resoconto numero " + got + " al posto del numero " + std::to_string(records_.size());
  }
  // `garbled_` was empty on entry, because reading stops as soon as it is set, so it is non-empty
  // here only if one of the tests above failed.
  return garbled_.empty();
}

std::optional<std::size_t> Session::Bytes(std::string_view word) {
  // Read whole, never wrapped past 2^64, and never more than the driver keeps of a call.
  const std::optional<std::size_t> size = Size(word);
  if (!size || *size > protocol::kCaptureLimit) {
    // Quotes at most 24 bytes of the word, so a very long one cannot swell the message.
    garbled_ = "una lunghezza che il kit non scrive: " + std::string(word.substr(0, 24));
    return std::nullopt;
  }
  return size;
}

// Checks the number of words for each kind and fills in the sizes that ReadRecord() uses to take
// the payload. For an exception the only size is that of its message, stored as `written`. It
// relies on InPlace() having run first, as it reads the first word without testing that there is
// one.
bool Session::Head(const std::vector<std::string_view>& words, Record& record, Sizes& sizes) {
  if (words[0] == "n" && words.size() == 2) {
    record.kind = Record::Kind::kUnavailable;
    return true;
  }
  if (words[0] == "e" && words.size() == 3) {
    record.kind = Record::Kind::kThrew;
    const auto size = Bytes(words[2]);
    sizes.written = size.value_or(0);
    return size.has_value();
  }
  if (words[0] != "c" || words.size() != 5) {
    garbled_ = "una riga che il kit non conosce";
    return false;
  }
  const auto size = Bytes(words[2]);
  // The second length is read only if the first was valid, so the message about the first is not
  // overwritten.
  const auto report = size ? Bytes(words[4]) : std::nullopt;
  if (!report) {
    return false;
  }
  sizes = {*size, *report};
  // A dash means that the call has no result to compare, so the field is left alone instead of
  // being set to zero.
  if (words[3] != "-") {
    record.observation.result = LongDouble(words[3]);
    if (!record.observation.result) {
      garbled_ = "un numero che non si legge";
      return false;
    }
  }
  return true;
}

bool Session::Has(std::string_view member) const {
  // Members unknown (the driver stopped before it named them): the first call shows why.
  return planning_ || members_.empty() ||
         std::find(members_.begin(), members_.end(), member) != members_.end();
}

// Both modes take the same lines, so a check must make identical calls, in identical order, when
// planning and when judging. When judging, it returns the matching record, or throws Stopped if
// there is none and Thrown, with the exception's message, if the car threw.
Observation Session::Call(const std::string& line, const std::string& shown) {
  if (planning_) {
    plan_.push_back(line);
    return Modelled(line);
  }
  // A different line means that the check itself departed from its plan. That is an error of the
  // kit, not of the car, hence a logic_error.
  if (next_ >= plan_.size() || plan_[next_] != line) {
    throw std::logic_error("errore del kit: la chiamata " + line + " non è quella del piano");
  }
  // Noted before the record is examined, so a call that stopped or threw still appears as the last
  // one in the list shown to the learner.
  shown_.push_back(shown.empty() ? line : shown);
  // Cleared first, so that if this call throws, the output of the previous one is not taken for
  // its own.
  last_written_.reset();
  const std::size_t index = next_++;
  if (index >= records_.size()) {
    throw Stopped{index};
  }
  const Record& record = records_[index];
  if (record.kind == Record::Kind::kThrew) {
    throw Thrown{record.observation.written};
  }
  if (record.kind == Record::Kind::kUnavailable) {
    // A check makes only the calls that the car's members allow: a record that says
    // the car cannot make one contradicts the members the driver named.
    garbled_ = "una chiamata detta impossibile, che l'auto ha";
    // Drops this record and those after it, so what remains ends just before the contradiction.
    // `record` refers to an element removed here and must not be read afterwards.
    records_.resize(index);
    throw Stopped{index};
  }
  last_written_ = record.observation.written;
  return record.observation;
}

// Adds `litri`, which may be negative, and commits the new level only if it lies between 0 and
// kMassimo, both included. With 5 litres, -6 would give -1: the message for too little is written,
// the result is -1 and the level stays 5.
Observation Session::Model::Refuel(long long litri) {
  Observation observation;
  const long long level = serbatoio + litri;
  if (level > kMassimo || level < 0) {
    observation.written = level > kMassimo ? kEccede : kSottoMinimo;
    observation.result = -1;
  } else {
    serbatoio = level;
    observation.result = 0;
  }
  return observation;
}

// Gives the answer a correct car would give to one line of the plan and updates the model to
// match. The state carries over from line to line, so lines must be modelled in plan order. An
// operation it does not know yields an empty observation and changes nothing.
Observation Session::Modelled(const std::string& line) {
  const std::vector<std::string_view> words = Words(line);
  const std::string_view op = words.empty() ? std::string_view{} : words[0];
  Model& car = model_;
  // Captures the car by reference, so it describes the state at the moment it is called. That is
  // why a new car is stored before its report is made.
  const auto report = [&car] {
    return "Automobile:  " + car.marca + " " + std::to_string(car.numero) + " " + car.colore +
           "\nserbatoio = " + std::to_string(car.serbatoio) +
           " litri di carburante\nmarcia = " + std::to_string(car.marcia) + "\n" +
           (car.motoreAcceso ? "Motore acceso\n" : "Motore spento\n");
  };
  const auto number = [&words] {
    long long value = 0;
    if (words.size() >= 2) {
      // Reads the last word, which serves both the four-word line for a new car, where the number
      // comes last, and the two-word line that sets the tank.
      std::from_chars(words.back().data(), words.back().data() + words.back().size(), value);
    }
    return value;
  };
  Observation observation;
  if (op == protocol::kNew && words.size() == 4) {
    // A new car replaces the whole model: empty tank, gear 0, engine off. Exactly four words are
    // required, so neither brand nor colour can contain a space.
    car = Model{0, 0, false, std::string(words[1]), std::string(words[2]), number()};
    observation.report = report();
  } else if (op == protocol::kMostraStato) {
    observation.written = report();
  } else if (op == protocol::kAvviaMotore) {
    car.motoreAcceso = true;
  } else if (op == protocol::kSaliMarcia) {
    if (car.marcia < kQuintaMarcia) {
      ++car.marcia;
    } else {
      observation.written = kQuinta;
    }
  } else if (op == protocol::kScalaMarcia) {
    // Gear 0 exists only before the first shift up. From 0 or 1 a shift down writes the message
    // and leaves the gear alone, so the model never returns to 0.
    if (car.marcia > 1) {
      --car.marcia;
    } else {
      observation.written = kPrima;
    }
  } else if (op == protocol::kSetSerbatoio) {
    observation = car.Refuel(number());
  } else if (op == protocol::kGetSerbatoio) {
    observation.result = static_cast<long double>(car.serbatoio);
  }
  return observation;
}

namespace {

// `text` split at its hint ("\nSuggerimento: ..."), as Ending() writes it.
std::pair<std::string, std::string> SplitHint(const std::string& text) {
  // Must match, byte for byte, the separator that Ending() puts before its hints; otherwise the
  // hint would stay inside the text and the second part would be empty.
  constexpr std::string_view kHint = "\nSuggerimento: ";
  const std::size_t at = text.find(kHint);
  if (at == std::string::npos) {
    return {text, ""};
  }
  return {text.substr(0, at), text.substr(at + kHint.size())};
}

}  // namespace

Session::Why Session::WhyStopped(std::string_view ending, int seconds) const {
  // Garbled records take precedence over the process's ending, since even a normal exit does not
  // explain them.
  if (!garbled_.empty()) {
    return {"Il controllo si è interrotto: il resoconto delle chiamate non è quello del kit (" +
                garbled_ + ").",
            "il codice dell'auto scrive solo sullo standard output, e solo quello che le regole "
            "chiedono.",
            Cause::kMalformed};
  }
  auto [text, hint] = SplitHint(Ending(ending, seconds, false));
  return {std::move(text), std::move(hint), CauseOfEnding(ending)};
}

// Returns a failure if the driver's account did not reach its end or was garbled, and nothing
// otherwise. Both conditions are tested because Call() can mark the records as garbled after a
// complete file was read.
std::optional<Failure> Session::Unfinished(std::string_view ending, int seconds) const {
  if (planning_ || (complete_ && garbled_.empty())) {
    return std::nullopt;
  }
  std::string text = "Chiamate:\n";
  for (const std::string& call : shown_) {
    text += "    " + call + "\n";
  }
  Why why = WhyStopped(ending, seconds);
  if (garbled_.empty() && why.cause == Cause::kEarlyExit && ending == "0") {
    // Every call came back and the driver exited as it does at its end, but without the
    // line it writes there: something ended it, or closed its file, after the last call.
    why = {
        "Il controllo non è arrivato alla fine: ogni chiamata ha risposto, ma il resoconto "
        "non ha la riga \"fine\" che il kit scrive dopo l'ultima, e il programma è uscito "
        "con il codice 0.",
        "qualcosa fa finire il programma, o chiude il file del resoconto, dopo l'ultima "
        "chiamata (il distruttore dell'auto, un oggetto statico, una funzione registrata con "
        "atexit): l'auto non tocca i file del kit, e il suo distruttore non esce.",
        Cause::kIncomplete};
  }
  text += why.text;
  if (!why.hint.empty()) {
    text += "\nSuggerimento: " + why.hint;
  }
  Failure failure(text, why.cause);
  failure.calls = shown_;
  if (!why.hint.empty()) {
    failure.hint = why.hint;
  }
  return failure;
}

namespace {

// What execute_process says of a signal that the judge's wording reads by name; the
// others are named in Italian, with their number.
std::string SignalEnding(int number) {
  // These three phrases contain the fragments that Ending() searches for ("Segmentation", "bort",
  // "loating"), so rewording one here would lose its specific explanation there.
  switch (number) {
    case SIGSEGV:
      return "Segmentation fault";
    case SIGABRT:
      return "Subprocess aborted";
    case SIGFPE:
      return "Floating-point exception";
    default:
      break;
  }
  constexpr std::array<std::pair<int, std::string_view>, 12> kNames{{
      {SIGHUP, "SIGHUP"},
      {SIGINT, "SIGINT"},
      {SIGQUIT, "SIGQUIT"},
      {SIGILL, "SIGILL"},
      {SIGTRAP, "SIGTRAP"},
      {SIGBUS, "SIGBUS"},
      {SIGKILL, "SIGKILL"},
      {SIGPIPE, "SIGPIPE"},
      {SIGALRM, "SIGALRM"},
      {SIGTERM, "SIGTERM"},
      {SIGXCPU, "SIGXCPU"},
      {SIGXFSZ, "SIGXFSZ"},
  }};
  const auto* const found = std::find_if(
      kNames.begin(), kNames.end(),
      [number](const std::pair<int, std::string_view>& name) { return name.first == number; });
  // The text contains letters, so CauseOfEnding() takes it for a crash and not for an exit code. A
  // signal outside the table is given by number alone.
  std::string text = "il segnale " + std::to_string(number);
  if (found != kNames.end()) {
    text += " (" + std::string(found->second) + ")";
  }
  return text;
}

}  // namespace

// Brings both ways of describing an end to one form: "exit:3" becomes "3", and "signal:" with the
// number of SIGSEGV becomes "Segmentation fault". Anything else, including a prefix followed by
// something that is not a whole non-negative number, is returned unchanged.
std::string NormalEnding(std::string_view ending) {
  const auto number = [](std::string_view digits) -> std::optional<int> {
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty() ||
        value < 0) {
      return std::nullopt;
    }
    return value;
  };
  constexpr std::string_view kExit = "exit:";
  constexpr std::string_view kSignal = "signal:";
  if (ending.substr(0, kExit.size()) == kExit) {
    if (const auto code = number(ending.substr(kExit.size()))) {
      return std::to_string(*code);
    }
  }
  if (ending.substr(0, kSignal.size()) == kSignal) {
    if (const auto signal = number(ending.substr(kSignal.size()))) {
      return SignalEnding(*signal);
    }
  }
  return std::string(ending);
}

Cause CauseOfEnding(std::string_view ending) {
  if (ending.find("timeout") != std::string_view::npos) {
    return Cause::kTimeout;
  }
  // Tested before the digits, because a search for a non-digit in an empty string finds none and
  // would classify it as an early exit.
  if (ending.empty()) {
    return Cause::kIncomplete;
  }
  if (ending.find_first_not_of("0123456789") == std::string_view::npos) {
    return Cause::kEarlyExit;
  }
  return Cause::kCrash;
}

// Turns an ending into a sentence, with a hint where there is one to give. `program` selects the
// wording for a whole program instead of the checks. The tests run from the particular to the
// general: "0" comes before other exit codes, and the last line quotes whatever none of them
// recognised.
std::string Ending(std::string_view ending, int seconds, bool program) {
  const std::string who = program ? "Il programma" : "Il controllo";
  const std::string shown(ending);
  if (shown.find("timeout") != std::string::npos) {
    if (program) {
      return "Il programma non è finito entro " + std::to_string(seconds) +
             " secondi, e il kit l'ha fermato.\nSuggerimento: forse un ciclo non finisce mai, o "
             "uno legge lo standard input (std::cin, scanf) senza fermarsi alla sua fine: il kit "
             "non dà input, e la dimostrazione non legge niente.";
    }
    return "Il controllo non è finito entro " + std::to_string(seconds) +
           " secondi, e il kit l'ha fermato.\nSuggerimento: forse un ciclo non finisce mai (un "
           "while la cui condizione resta vera).";
  }
  if (shown == "0") {
    return who +
           " si è interrotto: è uscito con il codice 0 prima della fine delle chiamate del "
           "kit.\nSuggerimento: qualcosa fa finire il programma prima del tempo (exit(), "
           "_exit(), un oggetto statico o una funzione registrata con atexit che escono): le "
           "funzioni membro dell'auto tornano a chi le chiama.";
  }
  if (!shown.empty() && shown.find_first_not_of("0123456789") == std::string::npos) {
    if (program) {
      return "Il programma si è fermato: è uscito con il codice " + shown + ".";
    }
    return "Il controllo si è fermato a metà: il programma è uscito con il codice " + shown +
           ".\nSuggerimento: le funzioni membro dell'auto non chiamano exit() né abort(), "
           "tornano a chi le chiama.";
  }
  if (shown.find("Segmentation") != std::string::npos) {
    return who +
           " si è interrotto: accesso alla memoria non valido (segmentation fault).\n"
           "Suggerimento: un puntatore nullo o non inizializzato, un indice fuori da un array, "
           "o una funzione che chiama se stessa senza fine.";
  }
  // The fragments omit the first letter so that both "Abort" and "abort" match; the arithmetic
  // test below does the same with "loating".
  if (shown.find("bort") != std::string::npos) {
    return who + " si è interrotto: il programma ha chiamato abort() (" + shown +
           ").\nSuggerimento: un assert non rispettato, o un'eccezione che nessuno ha preso.";
  }
  if (shown.find("Numerical") != std::string::npos || shown.find("loating") != std::string::npos) {
    return who + " si è interrotto: un errore aritmetico, come una divisione intera per zero (" +
           shown + ").";
  }
  if (shown.empty()) {
    return who + " si è interrotto prima di riferire le sue chiamate.";
  }
  return who + " si è interrotto: " + shown + ".";
}

// Returns the tab-separated columns of the first row whose first column is exactly `rule`. Empty
// columns in the middle are kept, so positions hold, but an empty one at the end of a row is not
// counted. A file that cannot be opened gives the same empty result as a rule that is not listed.
std::vector<std::string> RuleColumns(const std::string& rules_file, std::string_view rule) {
  std::ifstream file(rules_file);
  std::string line;
  while (std::getline(file, line)) {
    std::vector<std::string> columns;
    std::stringstream stream(line);
    for (std::string column; std::getline(stream, column, '\t');) {
      columns.push_back(column);
    }
    if (!columns.empty() && columns[0] == rule) {
      return columns;
    }
  }
  return {};
}

PlainForm PlainFormOf(const std::string& rules_file, std::string_view rule) {
  // Eight columns are required because the highest index used is 7; a shorter row gets the
  // fallback text.
  if (const auto columns = RuleColumns(rules_file, rule); columns.size() >= 8) {
    return {columns[5], columns[7]};
  }
  return {"(la forma semplice non è nell'elenco delle regole)", ""};
}

// Reads at most `limit` bytes of a regular file. `found` stays false if the file cannot be opened,
// if the path's last component is a symbolic link, or if it is a directory, pipe or device.
// O_NONBLOCK keeps the open from waiting for a writer if the path is a pipe.
FileBytes ReadFile(const std::string& path, std::size_t limit) {
  FileBytes file;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): POSIX's open, for O_NOFOLLOW
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return file;
  }
  struct stat status {};
  // Asks about the open descriptor and not the path, so the file examined is the same one that is
  // read, even if the path changes meanwhile.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return file;
  }
  file.found = true;
  std::array<char, 65536> buffer{};
  // Continues at exactly `limit` bytes, because only one more read can tell a file of that size
  // from a longer one. With a limit of 10, a 10-byte file reads 0 more and stays whole, while an
  // 11-byte one is cut to 10 and marked as not whole.
  while (file.bytes.size() <= limit) {
    const ssize_t count = read(fd, buffer.data(), buffer.size());
    if (count <= 0) {
      break;
    }
    file.bytes.append(buffer.data(), static_cast<std::size_t>(count));
  }
  close(fd);
  if (file.bytes.size() > limit) {
    file.bytes.resize(limit);
    file.whole = false;
  }
  return file;
}

}  // namespace kit
