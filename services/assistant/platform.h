// Pieces shared by the simulated platform and the settle steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assistant/assistant.h"
#include "common/clock.h"

namespace assistant {

std::vector<std::string> schemaMigrations();

// Amounts travel as numbers or text; the platform counts in cents.
std::int64_t cents(const Json& v);
double yuan(std::int64_t c);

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
