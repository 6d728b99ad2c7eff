// Start-up benchmark: time from process start to the page's DOMContentLoaded, the shell against a
// bare WebKitGTK window, runs interleaved in one session; and the memory (PSS) of each program
// with its web processes at that moment. Beside the ratio, where the time went, from the page's
// own timing that the probe line carries: from process start to the page's navigation start (the
// program's own work and the web process), to the document's beginning, the parser (blocking
// scripts and styles), the module chunks until the start-up script begins, the start-up steps
// until the app is mounted, and the rest; when the outside hosts' files settled; and the files the
// shell served before DOMContentLoaded by kind.
//   startup_bench <runs> <shell executable> <bare executable>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::map<int, int> parent_of_all() {
  std::map<int, int> parents;
  DIR* proc = opendir("/proc");
  if (!proc) return parents;
  while (dirent* e = readdir(proc)) {
    int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    int ppid;
    rest >> state >> ppid;
    parents[pid] = ppid;
  }
  closedir(proc);
  return parents;
}

// The process and every descendant (the web and network processes of the web view).
std::vector<int> tree_of(int root) {
  auto parents = parent_of_all();
  std::set<int> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (auto [pid, ppid] : parents)
      if (tree.count(ppid) && !tree.count(pid)) grew = tree.insert(pid).second || grew;
  }
  return {tree.begin(), tree.end()};
}

long pss_kib(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> value;
      return value;
    }
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

std::string comm(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// The phases, in milliseconds; each ends where the next starts and the last at DOMContentLoaded.
// A page without the start-up script's marks (the bare window) spends nothing in the last three.
constexpr int kPhases = 6;
constexpr const char* kPhaseNames[kPhases] = {"process start to navigation start",
                                              "navigation to the document's beginning",
                                              "document to end of parsing (blocking scripts, styles)",
                                              "end of parsing to the start-up script (module chunks)",
                                              "start-up script to the app mounted (steps 1-6)",
                                              "mounted to DOMContentLoaded (steps 7-9)"};
// Moments beside the phases (ms from navigation start; 0 where the page has none).
constexpr int kMoments = 1;
constexpr const char* kMomentNames[kMoments] = {"the last file from an outside host settled"};

// Files the shell served by kind: how many, the first one's request and the last one's answer
// (from the navigation start), and the time spent serving them (reading, decompressing).
struct Kind {
  int count = 0;
  double first = 0, last = 0, serving = 0;
};

struct Sample {
  double ms = 0;
  long pss = 0;
  std::map<std::string, long> by_process;
  double phase[kPhases] = {};
  double moment[kMoments] = {};
  std::map<std::string, Kind> kinds;
};

std::string kind_of(const std::string& path) {
  const bool script = path.size() > 3 && path.compare(path.size() - 3, 3, ".js") == 0;
  if (path.find("/vendor/") != std::string::npos) return script ? "vendor scripts" : "vendor styles";
  if (path.find("/assets/") != std::string::npos) return script ? "module chunks" : "chunk styles";
  return "page and other files";
}

// The probe line's page timing (milliseconds from the navigation start, the start as epoch time).
void read_timing(const std::string& text, double started_epoch_ms, double total_ms, Sample& s) {
  // A line that is not the expected timing leaves the phases at zero.
  try {
    nlohmann::json t = nlohmann::json::parse(text, nullptr, false);
    if (!t.is_object()) return;
    const double origin = t.value("origin", 0.0), document = t.value("document", 0.0),
                 interactive = t.value("interactive", 0.0), loaded = t.value("loaded", 0.0);
    const nlohmann::json marks = t.value("marks", nlohmann::json::object());
    const auto mark = [&](const char* name) {
      return marks.contains(name) && marks[name].is_number() ? marks[name].get<double>() : loaded;
    };
    const double begun = mark("start-up:begin"), mounted = mark("start-up:mounted");
    s.phase[0] = origin > 0 ? origin - started_epoch_ms : total_ms - loaded;
    s.phase[1] = document;
    s.phase[2] = interactive - document;
    s.phase[3] = begun - interactive;
    s.phase[4] = mounted - begun;
    s.phase[5] = loaded - mounted;
    s.moment[0] = t.value("outside", 0.0);
    for (const auto& r : t.value("served", nlohmann::json::array())) {
      if (!r.is_array() || r.size() != 4 || !r[0].is_string() || !r[1].is_number() || !r[2].is_number())
        continue;
      Kind& k = s.kinds[kind_of(r[0].get<std::string>())];
      const double start = r[1].get<double>() - origin, end = r[2].get<double>() - origin;
      k.first = k.count ? std::min(k.first, start) : start;
      k.last = std::max(k.last, end);
      k.serving += end - start;
      ++k.count;
    }
  } catch (const nlohmann::json::exception&) {
  }
}

std::optional<Sample> run_once(const std::string& exe, const std::string& profile) {
  std::filesystem::create_directories(profile + "/data");
  std::filesystem::create_directories(profile + "/cache");
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  auto start = Clock::now();
  const double started_epoch_ms =
      std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    // The programs' own warnings (shader cache, missing outside hosts) would drown the figures.
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 2);
    close(out[0]);
    close(out[1]);
    setenv("XDG_DATA_HOME", (profile + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (profile + "/cache").c_str(), 1);
    setenv("TORVANEL_TEST_PROBE", "1", 1);
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string seen;
  std::optional<Sample> result;
  std::optional<Clock::time_point> at;  // when the probe's line began to arrive
  auto deadline = start + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
    const auto mark = seen.find("[probe] dom-content-loaded");
    if (mark != std::string::npos && !at) at = Clock::now();
    // The timing is the rest of the probe's line, which may take more than one read.
    const auto end = mark == std::string::npos ? std::string::npos : seen.find('\n', mark);
    if (end != std::string::npos) {
      Sample s;
      s.ms = std::chrono::duration<double, std::milli>(*at - start).count();
      const auto body = seen.find(' ', mark + 20);
      if (body != std::string::npos && body < end)
        read_timing(seen.substr(body + 1, end - body - 1), started_epoch_ms, s.ms, s);
      for (int p2 : tree_of(pid)) {
        long k = pss_kib(p2);
        s.pss += k;
        s.by_process[comm(p2)] += k;
      }
      result = s;
      break;
    }
  }
  kill(pid, SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(out[0]);
  return result;
}

std::string load() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <runs> <shell executable> <bare executable>\n", argv[0]);
    return 2;
  }
  int runs = std::max(1, std::atoi(argv[1]));
  const std::string programs[2] = {argv[2], argv[3]};
  const char* names[2] = {"shell (index.html)", "bare WebKitGTK window"};
  std::vector<double> ms[2], pss[2], phase[2][kPhases], moment[2][kMoments];
  std::map<std::string, std::vector<double>> kind_count, kind_first, kind_last, kind_serving;
  std::map<std::string, long> last_split[2];
  char tmpl[] = "/tmp/torvanel-startup-XXXXXX";
  std::string root = mkdtemp(tmpl) ? tmpl : "/tmp";
  // One warm-up of each (shared libraries into the page cache), then interleaved runs.
  for (int i = -1; i < runs; ++i) {
    for (int k = 0; k < 2; ++k) {
      std::string profile = root + "/" + std::to_string(k) + "-" + std::to_string(i + 1);
      auto s = run_once(programs[k], profile);
      if (!s) {
        std::fprintf(stderr, "%s: no DOMContentLoaded within 30 s\n", programs[k].c_str());
        return 1;
      }
      if (i < 0) continue;
      ms[k].push_back(s->ms);
      pss[k].push_back(static_cast<double>(s->pss));
      last_split[k] = s->by_process;
      for (int f = 0; f < kPhases; ++f) phase[k][f].push_back(s->phase[f]);
      for (int m = 0; m < kMoments; ++m) moment[k][m].push_back(s->moment[m]);
      if (k == 0)
        for (const auto& [name, kind] : s->kinds) {
          kind_count[name].push_back(kind.count);
          kind_first[name].push_back(kind.first);
          kind_last[name].push_back(kind.last);
          kind_serving[name].push_back(kind.serving);
        }
    }
  }
  std::string cleanup = "rm -rf '" + root + "'";
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", root.c_str());

  std::printf("start to DOMContentLoaded, median of %d interleaved runs (load %s):\n", runs, load().c_str());
  for (int k = 0; k < 2; ++k)
    std::printf("  %-24s %8.1f ms   (min %.1f, max %.1f)\n", names[k], median(ms[k]),
                *std::min_element(ms[k].begin(), ms[k].end()), *std::max_element(ms[k].begin(), ms[k].end()));
  double ratio = median(ms[0]) / median(ms[1]);
  std::printf("  ratio shell / bare        %8.2f    goal <= 1.15   %s   load %s\n", ratio,
              ratio <= 1.15 ? "met" : "missed", load().c_str());
  std::printf("where the time went, median of each phase (ms):      shell     bare   shell - bare\n");
  for (int f = 0; f < kPhases; ++f) {
    const double a = median(phase[0][f]), b = median(phase[1][f]);
    std::printf("  %-52s %7.1f  %7.1f  %+8.1f\n", kPhaseNames[f], a, b, a - b);
  }
  std::vector<double> page[2];  // navigation start to DOMContentLoaded, each run
  for (int k = 0; k < 2; ++k)
    for (size_t r = 0; r < ms[k].size(); ++r) {
      double sum = 0;
      for (int f = 1; f < kPhases; ++f) sum += phase[k][f][r];
      page[k].push_back(sum);
    }
  std::printf("  %-52s %7.1f  %7.1f  %+8.1f\n", "navigation start to DOMContentLoaded", median(page[0]),
              median(page[1]), median(page[0]) - median(page[1]));
  std::printf("moments, median (ms from navigation start):                shell     bare\n");
  for (int m = 0; m < kMoments; ++m)
    std::printf("  %-52s %7.1f  %7.1f\n", kMomentNames[m], median(moment[0][m]), median(moment[1][m]));
  std::printf("files the shell served before DOMContentLoaded, median (ms from navigation start):\n");
  for (const auto& [name, counts] : kind_count)
    std::printf("  %-22s %3.0f files   first asked %7.1f   last served %7.1f   serving %6.1f\n", name.c_str(),
                median(counts), median(kind_first[name]), median(kind_last[name]),
                median(kind_serving[name]));
  std::printf("memory (PSS) of the UI process and its web-view processes at DOMContentLoaded, median:\n");
  for (int k = 0; k < 2; ++k) {
    std::printf("  %-24s %8.1f MiB  (", names[k], median(pss[k]) / 1024.0);
    const char* sep = "";
    for (const auto& [name, kib] : last_split[k]) {
      std::printf("%s%s %.1f", sep, name.c_str(), static_cast<double>(kib) / 1024.0);
      sep = ", ";
    }
    std::printf(")\n");
  }
  return 0;
}
