// The run of a harness's pieces (see piece_runner.h). Each piece is
// evaluated in a forked child: the parent forks before anything of the
// engine or the synthesiser is made, so the child starts from a process
// without threads. The child writes its outcome to a small file of its own
// folder, which the parent reads when the child has ended.
#include "bench/pieces/piece_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace bench {

namespace {

namespace fs = std::filesystem;

// Reads "A-B", or a single seed as a range of one. Text after either number is refused, so
// "10-20-30" fails on "20-30". The order is checked before the subtraction, which would otherwise
// wrap. Both results may have been written even when it returns false.
bool ParseSeeds(const std::string& text, uint64_t* first, uint64_t* last) {
  const size_t dash = text.find('-');
  char* end = nullptr;
  const std::string a = dash == std::string::npos ? text : text.substr(0, dash);
  const std::string b = dash == std::string::npos ? text : text.substr(dash + 1);
  if (a.empty() || b.empty()) return false;
  *first = std::strtoull(a.c_str(), &end, 10);
  if (*end) return false;
  *last = std::strtoull(b.c_str(), &end, 10);
  return !*end && *first <= *last && *last - *first < 100000;
}

// The outcome file: "failure TEXT", "figure NAME VALUE" lines, then "text"
// and the text to the end.
void WriteOutcome(const std::string& path, const PieceOutcome& o) {
  std::ofstream out(path, std::ios::trunc);
  std::string failure = o.failure;
  // The reader takes the failure as one line, so a line break in it would cut the reason short.
  std::replace(failure.begin(), failure.end(), '\n', ' ');
  out << "failure " << failure << "\n";
  char value[64];
  for (const auto& [name, v] : o.figures) {
    // Seventeen significant digits bring back exactly the same double when read.
    std::snprintf(value, sizeof value, "%.17g", v);
    out << "figure " << name << " " << value << "\n";
  }
  // The text comes last and unescaped: ReadOutcome stops looking for fields at the "text" line, so
  // the text may itself hold lines that begin with "figure".
  out << "text\n" << o.text;
}

bool ReadOutcome(const std::string& path, PieceOutcome* o) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("failure ", 0) == 0) {
      o->failure = line.substr(8);
    } else if (line.rfind("figure ", 0) == 0) {
      // Fields are split at blanks, so a figure's name must not contain any.
      std::istringstream fields(line.substr(7));
      std::string name, value;
      fields >> name >> value;
      o->figures.emplace_back(name, std::strtod(value.c_str(), nullptr));
    } else if (line == "text") {
      std::ostringstream rest;
      rest << in.rdbuf();
      o->text = rest.str();
      return true;
    }
  }
  return true;
}

std::string MakeWorkFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tw-bench-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp writes the folder's real name over the X's, so it needs a writable buffer ending in a
  // zero byte.
  buffer.push_back(0);
  if (!mkdtemp(buffer.data())) return std::string();
  return buffer.data();
}

const char* TextureName(Texture t) {
  return t == Texture::Melody ? "melody" : t == Texture::Chords ? "chords" : "melody+chords";
}

}  // namespace

void PieceOutcome::set(const std::string& name, double value) {
  // Replacing keeps names unique and leaves a figure in the place it was first set, which gives
  // WriteSummary its column order.
  for (auto& [n, v] : figures)
    if (n == name) {
      v = value;
      return;
    }
  figures.emplace_back(name, value);
}

double PieceOutcome::get(const std::string& name) const {
  for (const auto& [n, v] : figures)
    if (n == name) return v;
  // NaN stands for a figure that was not set; WriteSummary leaves its cell empty and MeanOf passes
  // over the piece.
  return std::nan("");
}

const char* RunOptionsUsage() {
  return "  --set tuning|heldout|both  --seeds A-B  --only NAME  --jobs N  --keep FOLDER\n"
         "  --piano FOLDER  --verbose\n";
}

bool ParseRunOptions(int argc, char** argv, const ExtraOption& extra, RunOptions* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    // The harness's own options are asked first and so win over the common ones. The answer is the
    // number of arguments taken counting argv[i], 0 when the option is not its own, negative for a
    // bad value.
    const int taken = extra ? extra(argc, argv, i) : 0;
    if (taken < 0) {
      *error = std::string("bad value for ") + argv[i];
      return false;
    }
    if (taken > 0) {
      // The loop's own step covers one argument: an option with a value answers 2, so i moves by 1
      // here and by 1 there.
      i += taken - 1;
      continue;
    }
    const std::string arg = argv[i];
    // An option that needs a value but stands last matches none of the branches and is reported as
    // unknown.
    const bool hasValue = i + 1 < argc;
    if (arg == "--verbose") {
      o->verbose = true;
    } else if (arg == "--set" && hasValue) {
      const std::string v = argv[++i];
      if (v != "tuning" && v != "heldout" && v != "both") {
        *error = "--set takes tuning, heldout or both";
        return false;
      }
      o->selection.tuning = v != "heldout";
      o->selection.heldOut = v != "tuning";
    } else if (arg == "--seeds" && hasValue) {
      o->selection.seedRange = true;
      if (!ParseSeeds(argv[++i], &o->selection.firstSeed, &o->selection.lastSeed)) {
        *error = "--seeds takes A-B, A no more than B";
        return false;
      }
    } else if (arg == "--only" && hasValue) {
      o->selection.only = argv[++i];
    } else if (arg == "--jobs" && hasValue) {
      o->jobs = std::atoi(argv[++i]);
      // atoi gives 0 for text that is not a number, which this range refuses too. RunPieces needs
      // at least 1, or it would wait forever without starting a piece.
      if (o->jobs < 1 || o->jobs > 64) {
        *error = "--jobs takes 1 to 64";
        return false;
      }
    } else if (arg == "--keep" && hasValue) {
      o->keep = argv[++i];
    } else if (arg == "--piano" && hasValue) {
      o->piano = argv[++i];
    } else {
      *error = "unknown option " + arg;
      return false;
    }
  }
  if (!o->keep.empty()) {
    std::error_code ec;
    fs::create_directories(o->keep, ec);
    // Made absolute so that the folder stays the same one if the current folder changes later.
    o->keep = fs::absolute(o->keep, ec).string();
  }
  return true;
}

std::vector<PieceOutcome> RunPieces(const std::vector<PieceSpec>& pieces, int jobs, double limitSeconds,
                                    const std::string& keep, const EvaluatePiece& evaluate,
                                    const std::function<void(size_t, const PieceOutcome&)>& finished) {
  // Outcome i belongs to piece i, whatever the order in which the children end; finished is called
  // in that order of ending, in the parent.
  std::vector<PieceOutcome> outcomes(pieces.size());
  const std::string work = MakeWorkFolder();
  if (work.empty()) {
    // Every piece gets the failure, and finished is not called for any of them.
    for (PieceOutcome& o : outcomes) o.failure = "no temporary folder";
    return outcomes;
  }
  struct Running {
    pid_t pid;
    size_t index;
    std::chrono::steady_clock::time_point started;
  };
  std::vector<Running> running;
  size_t next = 0;
  const auto folderOf = [&work](size_t i) { return work + "/piece-" + std::to_string(i); };
  // A child inherits what is still in the buffers, and its own flush would write the parent's text
  // into the piece's log.
  std::fflush(stdout);
  std::fflush(stderr);
  while (next < pieces.size() || !running.empty()) {
    while (next < pieces.size() && static_cast<int>(running.size()) < jobs) {
      const size_t i = next++;
      const std::string folder = folderOf(i);
      fs::create_directories(folder);
      const pid_t pid = fork();
      if (pid < 0) {
        // The piece counts as done and is not tried again; next has already moved on.
        outcomes[i].failure = "could not start a process";
        finished(i, outcomes[i]);
        continue;
      }
      if (pid == 0) {
        // The child: a process group of its own (so that whatever it
        // starts ends with it), its output in a log, its TMPDIR its folder.
        setpgid(0, 0);
        // A piece that crashes leaves no core behind.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const int log = open((folder + "/log.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // When the log cannot be opened, the child goes on with the parent's output.
        if (log >= 0) {
          dup2(log, 1);
          dup2(log, 2);
          close(log);
        }
        // Temporary files the evaluation makes through TMPDIR land in the piece's folder and are
        // removed with it, even after a crash.
        setenv("TMPDIR", folder.c_str(), 1);
        PieceOutcome o = evaluate(pieces[i], folder);
        // _exit flushes no stdio buffers, so the log would lose its end without this.
        std::fflush(stdout);
        WriteOutcome(folder + "/outcome.txt", o);
        // Not exit: the child must not run the exit handlers and static destructors it copied from
        // the parent, nor return into the parent's loop.
        _exit(0);
      }
      // Parent and child both set the group, as either may run first; the group has to exist
      // before the kill below aims at it.
      setpgid(pid, pid);
      running.push_back({pid, i, std::chrono::steady_clock::now()});
    }
    bool reaped = false;
    for (size_t k = 0; k < running.size(); ++k) {
      // Whether the child has ended, without reaping it yet: while it is
      // not reaped its process group cannot be anybody else's.
      siginfo_t info{};
      waitid(P_PID, static_cast<id_t>(running[k].pid), &info, WEXITED | WNOHANG | WNOWAIT);
      // With WNOHANG a child still running leaves si_pid at the 0 it was initialised to, so the
      // comparison is false.
      const bool ended = info.si_pid == running[k].pid;
      const double age =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - running[k].started).count();
      // A child that has ended is accepted even if it is found after the limit; only one still
      // running is stopped for its age.
      if (!ended && age <= limitSeconds) continue;
      // Whatever the child started ends with it.
      kill(-running[k].pid, SIGKILL);
      int status = 0;
      waitpid(running[k].pid, &status, 0);
      PieceOutcome& o = outcomes[running[k].index];
      // The time limit is looked at first: the child was just killed here, and its status would
      // otherwise read as a death by signal.
      if (!ended) {
        o.failure = "took more than " + std::to_string(static_cast<int>(limitSeconds)) + " seconds";
      } else if (WIFSIGNALED(status)) {
        o.failure = std::string("the evaluation died (") + strsignal(WTERMSIG(status)) + ")";
      } else if (!ReadOutcome(folderOf(running[k].index) + "/outcome.txt", &o)) {
        o.failure = "the evaluation left no outcome";
      }
      std::error_code ec;
      // The log must be copied before the folder goes. The error code keeps a failed copy from
      // throwing, so the piece's outcome still counts.
      if (!keep.empty())
        fs::copy_file(folderOf(running[k].index) + "/log.txt", keep + "/" + FileStem(pieces[running[k].index]) + ".log",
                      fs::copy_options::overwrite_existing, ec);
      fs::remove_all(folderOf(running[k].index), ec);
      finished(running[k].index, o);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
      reaped = true;
      // The erase shifts the entries after k, so the scan starts again, once the freed place has
      // been filled.
      break;
    }
    // Waits only when no child ended in this round, so a freed place is filled at once.
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return outcomes;
}

// Letters, digits and hyphens stay; each run of other characters becomes one underscore, with none
// at either end: "a  b (c)" becomes "a_b_c".
std::string FileStem(const PieceSpec& spec) {
  std::string stem;
  for (const char c : spec.name) {
    // isalnum is undefined for negative values, which a plain char may have.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-')
      stem += c;
    else if (!stem.empty() && stem.back() != '_')
      stem += '_';
  }
  while (!stem.empty() && stem.back() == '_') stem.pop_back();
  return stem;
}

bool WriteSummary(const std::string& path, const std::vector<PieceSpec>& pieces,
                  const std::vector<PieceOutcome>& outcomes) {
  std::vector<std::string> columns;
  // The pieces may have different figures, so the columns are all names found, in the order first
  // met.
  for (const PieceOutcome& o : outcomes)
    for (const auto& [name, v] : o.figures)
      if (std::find(columns.begin(), columns.end(), name) == columns.end()) columns.push_back(name);
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "set\tseed\tname\ttexture\tsource\tmetre\ttempo\tpickup\tbars\tfailure";
    for (const std::string& c : columns) out << "\t" << c;
    out << "\n";
    char number[64];
    for (size_t i = 0; i < pieces.size() && i < outcomes.size(); ++i) {
      const Piece& p = pieces[i].piece;
      out << SetName(pieces[i].set) << "\t" << pieces[i].seed << "\t" << pieces[i].name << "\t"
          << TextureName(p.texture) << "\t" << pieces[i].source.tag << "\t" << p.numerator << "/" << p.denominator
          << "\t" << p.tempo << "\t" << p.pickup << "\t" << p.bars << "\t" << outcomes[i].failure;
      for (const std::string& c : columns) {
        const double v = outcomes[i].get(c);
        // An empty cell still gets its tab, which keeps the later columns in line.
        if (std::isnan(v))
          out << "\t";
        else {
          std::snprintf(number, sizeof number, "%.6g", v);
          out << "\t" << number;
        }
      }
      out << "\n";
    }
    if (!out) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

double MeanOf(const std::vector<PieceSpec>& pieces, const std::vector<PieceOutcome>& outcomes,
              const std::string& figure, const std::function<bool(const PieceSpec&)>& take, int* count) {
  double sum = 0;
  int n = 0;
  for (size_t i = 0; i < pieces.size() && i < outcomes.size(); ++i) {
    if (!take(pieces[i])) continue;
    const double v = outcomes[i].get(figure);
    if (std::isnan(v)) continue;
    sum += v;
    ++n;
  }
  if (count) *count = n;
  // With no piece to average the answer is NaN, not 0, which could pass for a real figure.
  return n ? sum / n : std::nan("");
}

}  // namespace bench
