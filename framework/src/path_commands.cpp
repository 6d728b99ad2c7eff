// The path command group: base directories (XDG on Linux) and lexical path operations. Nothing here
// touches the file system except reading the user-dirs file and the executable's own location.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands_internal.h"

namespace webframe::detail {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Base directories, numbered as the page API's BaseDirectory table numbers them.
enum class BaseDir {
  // The remaining values count up from here to Template = 23. path_command casts the page's number
  // straight to this type and checks it against 1 and 23, so inserting or reordering entries
  // changes what a page gets, and a new last entry needs the upper bound raised.
  Audio = 1,
  Cache,
  Config,
  Data,
  LocalData,
  Document,
  Download,
  Picture,
  Public,
  Video,
  Resource,
  Temp,
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Desktop,
  Executable,
  Font,
  Home,
  Runtime,
  Template,
};

// Treats a variable that is set but empty as unset, so the callers' fallbacks apply in both cases.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::optional<fs::path> home() {
  if (auto h = env("HOME")) return fs::path(*h);
  return std::nullopt;
}

// A relative value is ignored: with XDG_CACHE_HOME="cache" and HOME="/home/u" the result is
// /home/u/.cache. Without a usable variable or HOME there is no result.
std::optional<fs::path> xdg(const char* var, const char* fallback_below_home) {
  if (auto v = env(var); v && fs::path(*v).is_absolute()) return fs::path(*v);
  if (auto h = home()) return *h / fallback_below_home;
  return std::nullopt;
}

// User directories from $XDG_CONFIG_HOME/user-dirs.dirs (lines like XDG_MUSIC_DIR="$HOME/Music").
std::optional<fs::path> user_dir(std::string_view key) {
  const std::optional<fs::path> config = xdg("XDG_CONFIG_HOME", ".config");
  const std::optional<fs::path> h = home();
  if (!config || !h) return std::nullopt;
  // If the file can't be opened the loop does not run, and the lookup goes on to the fallback
  // after it.
  std::ifstream in(*config / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    // The key must start the line and be followed directly by '=', which also passes over comment
    // lines and longer names with the same beginning.
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
    std::string v = line.substr(key.size() + 1);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // Cutting six characters removes the slash too. If it stayed, the right side would be absolute
    // and operator/ would discard the home directory.
    if (v.starts_with("$HOME/")) return *h / v.substr(6);
    if (v == "$HOME") return std::nullopt;  // the user disabled this directory
    if (fs::path(v).is_absolute()) return fs::path(v);
  }
  // Only the desktop has a default; the other user directories count as unavailable when the file
  // doesn't name them.
  if (key == "XDG_DESKTOP_DIR") return *h / "Desktop";
  return std::nullopt;
}

// Maps a directory number to a path, or to nullopt when the environment gives no basis for one.
// The App variants add the application's identifier below the matching general directory, so
// "/home/u/.config" becomes "/home/u/.config/<identifier>".
std::optional<fs::path> base_dir(BaseDir d, const AppContext& ctx) {
  const std::string& id = ctx.config.identifier;
  switch (d) {
    case BaseDir::Audio:
      return user_dir("XDG_MUSIC_DIR");
    case BaseDir::Cache:
      return xdg("XDG_CACHE_HOME", ".cache");
    case BaseDir::Config:
      return xdg("XDG_CONFIG_HOME", ".config");
    case BaseDir::Data:
    case BaseDir::LocalData:
      return xdg("XDG_DATA_HOME", ".local/share");
    case BaseDir::Document:
      return user_dir("XDG_DOCUMENTS_DIR");
    case BaseDir::Download:
      return user_dir("XDG_DOWNLOAD_DIR");
    case BaseDir::Picture:
      return user_dir("XDG_PICTURES_DIR");
    case BaseDir::Public:
      return user_dir("XDG_PUBLICSHARE_DIR");
    case BaseDir::Video:
      return user_dir("XDG_VIDEOS_DIR");
    case BaseDir::Template:
      return user_dir("XDG_TEMPLATES_DIR");
    case BaseDir::Desktop:
      return user_dir("XDG_DESKTOP_DIR");
    case BaseDir::Resource: {
      std::error_code ec;
      // The link leads to the running executable, so resources are looked for beside it whatever
      // the working directory is. The error_code form reports failure without throwing.
      const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
      if (ec) return std::nullopt;
      return exe.parent_path();
    }
    case BaseDir::Temp:
      return fs::path(env("TMPDIR").value_or("/tmp"));
    case BaseDir::AppConfig:
      if (auto p = xdg("XDG_CONFIG_HOME", ".config")) return *p / id;
      return std::nullopt;
    case BaseDir::AppData:
    case BaseDir::AppLocalData:
      if (auto p = xdg("XDG_DATA_HOME", ".local/share")) return *p / id;
      return std::nullopt;
    case BaseDir::AppCache:
      if (auto p = xdg("XDG_CACHE_HOME", ".cache")) return *p / id;
      return std::nullopt;
    case BaseDir::AppLog:
      // Logs live below the application's data directory, not in a place of their own.
      if (auto p = xdg("XDG_DATA_HOME", ".local/share")) return *p / id / "logs";
      return std::nullopt;
    case BaseDir::Executable:
      if (auto p = env("XDG_BIN_HOME"); p && fs::path(*p).is_absolute()) return fs::path(*p);
      if (auto h = home()) return *h / ".local/bin";
      return std::nullopt;
    case BaseDir::Font:
      if (auto p = xdg("XDG_DATA_HOME", ".local/share")) return *p / "fonts";
      return std::nullopt;
    case BaseDir::Home:
      return home();
    // Has no fallback below the home directory, so an unset or relative variable makes it
    // unavailable.
    case BaseDir::Runtime: {
      const auto r = env("XDG_RUNTIME_DIR");
      if (r && fs::path(*r).is_absolute()) return fs::path(*r);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Lexical normalisation without a trailing separator (except for the root itself).
std::string normal(const fs::path& p) {
  // Works on the text alone, so ".." cancels the name before it even if that name is a symbolic
  // link: "/a/b/../c/" becomes "/a/c".
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  if (s.empty()) s = ".";
  return s;
}

std::vector<std::string> paths_arg(const json& args) {
  const auto it = args.find("paths");
  if (it == args.end() || !it->is_array()) throw ArgumentError{"missing 'paths'"};
  std::vector<std::string> out;
  for (const json& p : *it) {
    if (!p.is_string()) throw ArgumentError{"'paths' must hold texts"};
    out.push_back(p.get<std::string>());
  }
  return out;
}

CommandOutcome ok(json v) { return CommandOutcome::success(std::move(v)); }

}  // namespace

CommandOutcome path_command(std::string_view command, const json& args, const AppContext& ctx) {
  if (command == "resolve_directory") {
    const auto d = args.find("directory");
    // The range is tested on the 64-bit value before the cast to int, so a huge number can't wrap
    // into a valid entry.
    if (d == args.end() || !is_uint(*d) || d->get<std::uint64_t>() < 1 || d->get<std::uint64_t>() > 23) {
      throw ArgumentError{"unknown base directory"};
    }
    std::optional<fs::path> base = base_dir(static_cast<BaseDir>(d->get<int>()), ctx);
    // A valid request this system can't meet is a failure outcome, while malformed arguments throw
    // ArgumentError.
    if (!base) return CommandOutcome::failure("this base directory is not available on this system");
    const auto rel = args.find("path");
    if (rel != args.end() && rel->is_string() && !rel->get_ref<const std::string&>().empty()) {
      const fs::path r(rel->get<std::string>());
      // Appending an absolute path with /= would replace the base directory altogether.
      if (r.is_absolute()) throw ArgumentError{"'path' must be relative to the base directory"};
      *base /= r;
    }
    return ok(normal(*base));
  }
  if (command == "resolve") {
    std::error_code ec;
    // Starts from the working directory and folds the parts from left to right, where an absolute
    // part restarts the result: "/a", "b", "/c", "d" gives "/c/d".
    fs::path acc = fs::current_path(ec);
    for (const std::string& p : paths_arg(args)) {
      if (p.empty()) continue;
      acc = fs::path(p).is_absolute() ? fs::path(p) : acc / p;
    }
    return ok(normal(acc));
  }
  if (command == "normalize") {
    const std::string& p = string_arg(args, "path");
    return ok(p.empty() ? std::string(".") : normal(p));
  }
  if (command == "join") {
    fs::path acc;
    for (const std::string& p : paths_arg(args)) {
      if (p.empty()) continue;
      // Joining appends: a later absolute part counts as relative (join("a", "/b") is "a/b").
      const fs::path part(p);
      // The first non-empty part keeps its root, so "/x" and "/y" give "/x/y". Later roots are
      // stripped because operator/ would otherwise drop everything gathered so far.
      acc = acc.empty() ? part : acc / (part.is_absolute() ? part.relative_path() : part);
    }
    return ok(acc.empty() ? std::string(".") : normal(acc));
  }
  if (command == "dirname") {
    // Normalising first removes a trailing slash, without which the parent of "/a/b/" would be
    // "/a/b" instead of "/a".
    const fs::path p(normal(string_arg(args, "path")));
    // The root needs its own test because std::filesystem reports "/" as having a parent, namely
    // itself. A bare name such as "file" has none and fails too.
    if (!p.has_parent_path() || p == p.root_path()) return CommandOutcome::failure("the path has no parent");
    return ok(p.parent_path().string());
  }
  if (command == "extname") {
    const fs::path p(string_arg(args, "path"));
    const std::string ext = p.filename().extension().string();
    // The extension includes its dot, so a size of one means a name ending in a dot. "a.tar.gz"
    // gives "gz", while ".bashrc" counts as having no extension.
    if (ext.size() < 2) return CommandOutcome::failure("the path has no extension");
    return ok(ext.substr(1));
  }
  if (command == "basename") {
    const fs::path p(normal(string_arg(args, "path")));
    std::string name = p.filename().string();
    if (name.empty() || name == "/" || name == "..")
      return CommandOutcome::failure("the path has no file name");
    const auto ext = args.find("ext");
    if (ext != args.end() && ext->is_string()) {
      const std::string& e = ext->get_ref<const std::string&>();
      // The suffix is cut only if something remains: "a.txt" with ".txt" gives "a", but a file
      // named ".txt" keeps its name. The match is literal, so "txt" without the dot would leave
      // "a.".
      if (!e.empty() && name.size() > e.size() && name.ends_with(e)) name.resize(name.size() - e.size());
    }
    return ok(name);
  }
  if (command == "is_absolute") return ok(fs::path(string_arg(args, "path")).is_absolute());
  return CommandOutcome::failure("plugin:path|" + std::string(command) +
                                 " is not available in this application");
}

}  // namespace webframe::detail
