// Pieces shared by the simulated platform and the settle steps.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "assistant/assistant.h"
#include "common/clock.h"

namespace assistant {

std::vector<std::string> schemaMigrations();

// A request value the platform cannot take (a malformed or unbounded amount, a line that is not an
// object). The dispatcher answers it with the parameter error of the catalogue, or with `answer`
// when the reader could name the field.
struct BadInput : std::runtime_error {
  explicit BadInput(const std::string& detail, std::string answerText = "")
      : std::runtime_error(detail), answer(std::move(answerText)) {}
  std::string answer;
};

// The largest amount of one line or one settlement: 100 million yuan. Anything near it is a typing
// or an attack, and it keeps every sum of lines far from overflowing.
inline constexpr std::int64_t kMaxCents = 10'000'000'000;

// The one reader of the amounts a caller sends, in cents. An amount travels as a JSON number or a
// text and is a plain decimal either way: digits, then an optional point and at most two decimals
// ("12", "0.5", "12.50"). No sign, space, exponent or hex ("-0", "+5", " 5", "0x10", "1e3" are
// refused): no amount the platform takes is negative, and a negative total would pay into the
// insured person's account. A field present but "" or null is refused too, not read as 0. An
// absent field is 0. Throws BadInput naming the field: "金额 <field> 格式不正确", "... 不能为空",
// "... 超出范围" (above kMaxCents).
std::int64_t amountField(const Json& obj, const char* field);
// The reader of amountField for a figure with up to `decimals` decimals (a unit price has four),
// rounded to the cent, its messages naming the field by `label` ("单价 pric 格式不正确").
std::int64_t centsField(const Json& obj, const char* field, int decimals, const char* label);
// An amount the platform computed and stored itself (a settlement's figures, an account balance):
// a JSON number in yuan, taken to the nearest cent.
std::int64_t ownCents(const Json& v);
double yuan(std::int64_t c);
// A text field of a request object ("" when absent; a number reads as its digits). A list or an
// object in its place, or a NUL in it, throws BadInput.
std::string textField(const Json& obj, const char* name);
// Throws BadInput unless every element of lines is an object.
void requireObjects(const Json& lines);
// The catalogue's message of a settle code ("" for an unknown code).
std::string catalogueMessage(const std::string& code);

using svc::nowText;  // "YYYY-MM-DD HH:mm:ss", local time

// A settle-step failure: the catalogue's code and message (message overrides it when not empty)
// with result {failedStep, completedSteps}.
Answer settleFailure(const std::string& code, const std::string& message, const std::string& step,
                     const Json& completedSteps);
// The step name of a settle action (the cancellations by their cancelType).
std::string stepOf(const std::string& action, const Json& data);

// A transaction refused by the platform: HTTP 200, a code other than 200 and the reason.
Answer refused(const std::string& message, int code = 500);

}  // namespace assistant
