// Rendering many files into a folder, one WAV each, on several worker
// processes: each has an engine of its own (the engine is one state per
// process), and takes the next file from a counter they share.
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "signals/stop_signals.h"
#include "tesselplay.h"

namespace tesselplay {

namespace {

struct SharedWork {
    std::atomic<unsigned> next{0};
    std::atomic<int> failed{0};
};

// "song.mod" becomes FOLDER/song.wav; a name two files would share gets -2, -3...
std::vector<std::string> OutputNames(const std::vector<std::string>& files, const std::string& folder)
{
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const std::string& file : files) {
        const std::string stem = std::filesystem::path(file).stem().string();
        std::string name = stem + ".wav";
        for (int n = 2; taken.count(name); ++n)
            name = stem + "-" + std::to_string(n) + ".wav";
        taken.insert(name);
        names.push_back(folder + "/" + name);
    }
    return names;
}

int RenderOne(const Request& request, const std::string& file, const std::string& output)
{
    Request one = request;
    one.output = output;
    return WithSong(file, [](const Request& r, const std::string& label) { return RenderLoaded(r, r.output, label); },
                    one);
}

// The files by size, largest first: the longest renders start first, so no
// worker is left with a long one at the end while the others wait. (A song's
// length is only known once it is loaded; its size goes with it well enough.)
std::vector<size_t> LargestFirst(const std::vector<std::string>& files)
{
    std::vector<std::pair<std::uintmax_t, size_t>> sized;
    for (size_t i = 0; i < files.size(); ++i) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(files[i], error);
        sized.emplace_back(error ? 0 : size, i);
    }
    std::stable_sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<size_t> order;
    for (const auto& entry : sized)
        order.push_back(entry.second);
    return order;
}

[[noreturn]] void Work(const Request& request, const std::vector<std::string>& files,
                       const std::vector<std::string>& outputs, const std::vector<size_t>& order, SharedWork* work,
                       pid_t parent)
{
    // The parent passes a stop on; a worker whose parent is gone stops too.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        raise(SIGTERM);
    while (!tessel::platform::StopRequested()) {
        const unsigned next = work->next.fetch_add(1);
        if (next >= order.size())
            break;
        const size_t i = order[next];
        if (RenderOne(request, files[i], outputs[i]) != 0)
            work->failed.store(1);
        std::fflush(stdout);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    tessel::platform::ExitForStop();
    _exit(0);
}

}  // namespace

unsigned CoreCount()
{
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
        return static_cast<unsigned>(CPU_COUNT(&cores));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

int RenderAll(const Request& request, const std::vector<std::string>& files)
{
    std::string folder = request.output;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 && mkdir(folder.c_str(), 0777) != 0)
        return Fail(std::string("cannot create the output folder (") + std::strerror(errno) + ")", folder);
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Fail("not a folder", folder);
    const std::vector<std::string> outputs = OutputNames(files, folder);
    Request each = request;
    const unsigned jobs = std::min<size_t>(request.jobs ? request.jobs : CoreCount(), files.size());
    if (jobs <= 1) {
        int status = 0;
        for (size_t i = 0; i < files.size() && !tessel::platform::StopRequested(); ++i)
            status |= RenderOne(each, files[i], outputs[i]);
        return status;
    }
    // Progress bars of several workers would overwrite one another.
    each.progress = false;
    // Workers that take every core leave none for writer threads.
    each.writerThread = jobs < CoreCount();
    void* shared = mmap(nullptr, sizeof(SharedWork), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return Fail(std::string("cannot share the work (") + std::strerror(errno) + ")", folder);
    auto* work = new (shared) SharedWork;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    const std::vector<size_t> order = LargestFirst(files);
    std::vector<pid_t> workers;
    for (unsigned j = 0; j < jobs; ++j) {
        const pid_t pid = fork();
        if (pid == 0)
            Work(each, files, outputs, order, work, parent);
        if (pid < 0) {
            Fail(std::string("cannot start a worker (") + std::strerror(errno) + ")", folder);
            work->failed.store(1);
            break;
        }
        workers.push_back(pid);
    }
    bool forwarded = false;
    size_t running = workers.size();
    while (running > 0) {
        if (tessel::platform::StopRequested() && !forwarded) {
            for (pid_t pid : workers)
                kill(pid, tessel::platform::StopSignal());
            forwarded = true;
        }
        int status = 0;
        const pid_t ended = waitpid(-1, &status, WNOHANG);
        if (ended > 0) {
            --running;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                work->failed.store(1);
        } else if (ended < 0 && errno != EINTR) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    const int status = work->failed.load() ? 1 : 0;
    work->~SharedWork();
    munmap(shared, sizeof(SharedWork));
    return status;
}

}  // namespace tesselplay
