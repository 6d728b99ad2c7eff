#include "webframe/bridge.h"

namespace webframe {
namespace scripts {
// Defined by the embedding step, which names each constant after its script file.
// NOLINTBEGIN(readability-identifier-naming)
extern const std::string_view internals_js;
extern const std::string_view shell_click_js;
extern const std::string_view opener_click_js;
// NOLINTEND(readability-identifier-naming)
}  // namespace scripts

std::string_view internals_script() { return scripts::internals_js; }
std::string_view shell_click_script() { return scripts::shell_click_js; }
std::string_view opener_click_script() { return scripts::opener_click_js; }

}  // namespace webframe
