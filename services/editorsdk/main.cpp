// Document-editor SDK stand-in: serves /sdk/editor-loader.js, a small document editor (a toolbar
// over one editable body per document, fields filled and read back by key) that calls no network.
//
//   torvanel-editorsdk [--listen HOST:PORT] [--quiet]    (default 127.0.0.1:18892)
#include "common/script_host.h"

int main(int argc, char** argv) {
  return svc::runScriptHost(
      "torvanel-editorsdk", "127.0.0.1:18892",
      {{"/sdk/editor-loader.js", TORVANEL_EDITOR_SCRIPT, "application/javascript; charset=utf-8"}}, argc,
      argv);
}
