// Pieces shared by the simulated platform and the settle steps.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "assistant/assistant.h"
#include "common/clock.h"

namespace assistant {

std::vector<std::string> schemaMigrations();

// A request value the platform cannot take (a negative or unbounded amount, a line that is not an
// object). The dispatcher answers it with the parameter error of the catalogue.
struct BadInput : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The largest amount of one line or one settlement: 100 million yuan. Anything near it is a typing
// or an attack, and it keeps every sum of lines far from overflowing.
inline constexpr std::int64_t kMaxCents = 10'000'000'000;

// Amounts travel as numbers or text (null and "" are 0); the platform counts in cents. Throws
// BadInput for anything that is not a finite amount from 0 to kMaxCents: a negative total would
// pay into the insured person's account.
std::int64_t cents(const Json& v);
// A line's count: a finite number from 0 to a million, as a number or text; null is 0.
double quantity(const Json& v);
double yuan(std::int64_t c);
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
