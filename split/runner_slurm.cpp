/*
 * Runs jobs as Slurm job arrays by calling Slurm's command-line tools, and learns how they ended
 * from small marker files in the output folder. Submitted jobs gather in memory until next()
 * writes them to a batch file and hands that to sbatch, with a script that start() wrote
 * beforehand. While it waits, next() polls: markers give the exit status of finished jobs, and
 * squeue shows which array tasks are gone, so that jobs left without a marker are reported as
 * lost. Progress is made inside next() alone; finish() cancels what is still held.
 */
#include "runner_slurm.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace split {

namespace {

using Clock = std::chrono::steady_clock;

// A word for the shell, quoted.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
            // added and the quote opened again: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string firstLine(const std::string& s) {
    return s.substr(0, s.find('\n'));
}

// A job moves from pending_ to inFlight_ and tasks_ when flushed, and from there to ended_, from
// which next() hands it out.
class SlurmRunner final : public JobRunner {
  public:
    // After an earlier finish() this does nothing, as started_ is then false.
    ~SlurmRunner() override { finish(true); }
    bool start(const RunnerSettings& s, std::string& error) override;
    void submit(const std::string& id, const std::string& position) override {
        // The time is that of the oldest waiting job, so a steady stream of submits cannot put off
        // the flush.
        if (pending_.empty()) firstPending_ = Clock::now();
        pending_.push_back({id, position});
    }
    bool next(JobEnd& end, std::string& error, const volatile std::sig_atomic_t* stop) override;
    int finish(bool stopRunning) override;

  private:
    struct Job {
        std::string id, position;
    };
    // A job handed to Slurm: its submission's number (in its marker's name), its array
    // task ("123_4").
    struct InFlight {
        // A marker counts for the job only if it carries this same number.
        int submission = 0;
        std::string task;
    };
    // Submits `jobs` as one array.
    bool flush(const std::vector<Job>& jobs, std::string& error);
    // Tasks per array at most: clusters commonly refuse larger arrays (MaxArraySize 1001).
    static constexpr std::size_t MAX_TASKS = 1000;
    bool poll(std::string& error);
    // The array tasks Slurm still holds (pending or running), by "ARRAY_TASK".
    bool queued(std::set<std::string>& tasks, std::string& error);
    std::string why(const std::string& task);

    RunnerSettings s_;
    std::string slurmDir_, endedDir_, script_;
    std::vector<Job> pending_;
    Clock::time_point firstPending_, lastQueueLook_;
    std::map<std::string, InFlight> inFlight_;               // by job id
    // A task stays here with an empty list once its jobs have ended, until squeue no longer shows
    // it; this in turn keeps its array in arrays_.
    std::map<std::string, std::vector<std::string>> tasks_;  // job ids by array task
    std::set<std::string> arrays_;                           // array ids not yet over
    std::deque<JobEnd> ended_;
    int submissions_ = 0;
    int queueFailures_ = 0;
    bool started_ = false;
};

bool SlurmRunner::start(const RunnerSettings& s, std::string& error) {
    s_ = s;
    slurmDir_ = s.dir + "/slurm";
    endedDir_ = slurmDir_ + "/ended";
    for (const std::string& d : {slurmDir_, endedDir_}) {
        // An existing folder is accepted, so the same output folder can be used again.
        if (::mkdir(d.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + d + ": " + std::strerror(errno);
            return false;
        }
    }
    std::string version;
    if (runCommand({"sbatch", "--version"}, &version) != 0) {
        error =
            "cannot run sbatch (is this a Slurm submit machine? Slurm's client commands "
            "must be on PATH)";
        return false;
    }
    // The array task: its lines of the batch file (number, submission, position), each
    // job run by run-job in the shared folder, its end noted by a marker that appears
    // whole (written, then renamed).
    std::string command;
    for (const std::string& a : jobCommand(s, s.dir)) command += quoted(a) + " ";
    script_ = slurmDir_ + "/task.sh";
    std::ofstream out(script_ + ".part");
    out << "#!/bin/bash\n"
           "# One array task of mbsplit: the jobs of lines first..first+per-1 of the batch.\n"
           "batch=$1 per=$2\n"
           "first=$((SLURM_ARRAY_TASK_ID * per))\n"
           "n=0\n"
           "host=$(hostname)\n"
           "while IFS=$'\\t' read -r id sub position; do\n"
           "  if ((n >= first && n < first + per)); then\n"
           "    "
        << command
        << "--id \"$id\" --position \"$position\"\n"
           "    status=$?\n"
           "    marker="
        << quoted(endedDir_)
        << "/$id.$sub\n"
           "    printf '%s %s\\n' \"$status\" \"$host\" >\"$marker.part\" && mv -f "
           "\"$marker.part\" \"$marker\"\n"
           "  fi\n"
           "  n=$((n + 1))\n"
           "done <\"$batch\"\n";
    // Closed before the test, so that an error in writing out the last buffer shows in the
    // stream's state.
    out.close();
    if (!out || std::rename((script_ + ".part").c_str(), script_.c_str()) != 0 ||
        ::chmod(script_.c_str(), 0755) != 0) {
        error = "cannot write " + script_ + ": " + std::strerror(errno);
        return false;
    }
    // Set last, so that finish() after a failed start has nothing to do.
    started_ = true;
    lastQueueLook_ = Clock::now();
    return true;
}

bool SlurmRunner::flush(const std::vector<Job>& jobs, std::string& error) {
    // At least 1, because the task count and the task numbers below divide by it.
    const int per = std::max(1, s_.slurmBatch);
    const int sub = ++submissions_;
    // A task reads its batch file when it starts, perhaps long after this, so a later submission
    // must have a file of its own.
    const std::string batch =
        slurmDir_ + "/batch-" + std::to_string(::getpid()) + "-" + std::to_string(sub) + ".txt";
    {
        std::ofstream out(batch);
        // The order of the fields must match the read in the task script.
        for (const Job& j : jobs) out << j.id << '\t' << sub << '\t' << j.position << '\n';
        out.close();
        if (!out) {
            error = "cannot write " + batch + ": " + std::strerror(errno);
            return false;
        }
    }
    // Rounded up: 10 jobs at 4 per task give (10 + 3) / 4 = 3 tasks, the array 0-2, whose last
    // task runs 2 jobs.
    const int tasks = static_cast<int>((jobs.size() + per - 1) / per);
    std::vector<std::string> args = {"sbatch",     "--parsable",
                                     "--job-name", "mbsplit",
                                     "--array",    "0-" + std::to_string(tasks - 1),
                                     "--output",   slurmDir_ + "/%A_%a.out",
                                     "--chdir",    s_.dir};
    args.insert(args.end(), s_.slurmArgs.begin(), s_.slurmArgs.end());
    // What follows the script's path goes to the script itself, as its $1 and $2, so sbatch's own
    // options must come before it.
    args.insert(args.end(), {script_, batch, std::to_string(per)});
    std::string out;
    const int rc = runCommand(args, &out, slurmDir_ + "/sbatch.err");
    // --parsable: "ARRAYID" or "ARRAYID;CLUSTER".
    const std::string array = firstLine(out).substr(0, firstLine(out).find(';'));
    if (rc != 0 || array.empty() || array.find_first_not_of("0123456789") != std::string::npos) {
        // runCommand appends to this file, so older messages stand first and the last line is the
        // one quoted.
        std::ifstream err(slurmDir_ + "/sbatch.err");
        std::string last, line;
        while (std::getline(err, line)) last = line;
        error = "sbatch refused the jobs (status " + std::to_string(rc) + ")" +
                (last.empty() ? "" : ": " + last);
        return false;
    }
    arrays_.insert(array);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // This must agree with the script's choice of lines: with per = 4, the job at index 9
        // belongs to task 2, such as "123_2".
        const std::string task = array + "_" + std::to_string(i / static_cast<std::size_t>(per));
        inFlight_[jobs[i].id] = InFlight{sub, task};
        tasks_[task].push_back(jobs[i].id);
    }
    return true;
}

bool SlurmRunner::queued(std::set<std::string>& tasks, std::string& error) {
    std::string jobs;
    for (const std::string& a : arrays_) jobs += (jobs.empty() ? "" : ",") + a;
    std::string out;
    // With -r squeue prints a line for each array task, such as "123_4 RUNNING", whose first word
    // has the form of the keys of tasks_.
    const int rc = runCommand({"squeue", "-h", "-r", "-j", jobs, "-o", "%i %T"}, &out,
                              slurmDir_ + "/squeue.err");
    // Looks are at least two seconds apart, so the 31st failure in a row is the one that ends the
    // run; a success sets the count back to 0.
    if (rc != 0) {
        // The controller may be busy for a moment; a minute of failures ends the run.
        if (++queueFailures_ * 2 > 60) {
            error = "squeue has failed for a minute (status " + std::to_string(rc) + "; see " +
                    slurmDir_ + "/squeue.err)";
            return false;
        }
        // Without the empty string in tasks, poll() does not mistake this failed look for an empty
        // queue, which would make every task seem over.
        return true;
    }
    queueFailures_ = 0;
    std::istringstream in(out);
    std::string task, state;
    while (in >> task >> state) tasks.insert(task);
    tasks.insert("");  // the look succeeded
    return true;
}

std::string SlurmRunner::why(const std::string& task) {
    std::string out;
    if (runCommand({"sacct", "-n", "-P", "-X", "-j", task, "-o", "State,ExitCode,NodeList"},
                   &out) == 0 &&
        !firstLine(out).empty()) {
        // The text holds sacct's fields as printed, for instance "TIMEOUT|0:0|node7".
        return "its Slurm task " + task + " ended (" + firstLine(out) + ") before it ran the job";
    }
    return "its Slurm task " + task +
           " ended before it ran the job (cancelled, a time limit, a node lost)";
}

bool SlurmRunner::poll(std::string& error) {
    // The queue is looked at before the markers: a task no longer queued has written
    // every marker it was going to write, so the markers read after the look are all
    // its ends.
    std::set<std::string> queue;
    const bool look = !tasks_.empty() && Clock::now() - lastQueueLook_ > std::chrono::seconds(2);
    if (look) {
        // Set before the call, so that failed looks are spaced out too.
        lastQueueLook_ = Clock::now();
        if (!queued(queue, error)) return false;
    }
    DIR* d = ::opendir(endedDir_.c_str());
    if (d == nullptr) {
        error = "cannot read " + endedDir_ + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        // A name with .part is a marker still being written; the script renames it when it is
        // whole.
        if (n[0] != '.' && n.find(".part") == std::string::npos) names.push_back(n);
    }
    ::closedir(d);
    for (const std::string& n : names) {
        const std::string path = endedDir_ + "/" + n;
        const std::size_t dot = n.find('.');
        const std::string id = n.substr(0, dot);
        // "17.3" is job 17 of submission 3. A name without a dot gets -1, which matches no
        // submission, as they count from 1.
        const int sub = dot == std::string::npos ? -1 : std::atoi(n.c_str() + dot + 1);
        std::ifstream in(path);
        JobEnd end;
        end.id = id;
        in >> end.status >> end.where;
        in.close();
        // Removed even if it matches no job in flight, so that later polls do not meet it again.
        std::remove(path.c_str());
        const auto it = inFlight_.find(id);
        if (it == inFlight_.end() || it->second.submission != sub) continue;  // an old run's
        std::vector<std::string>& ids = tasks_[it->second.task];
        // Struck from its task's list, so that the pass over finished tasks below cannot report
        // the job a second time as lost.
        ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
        inFlight_.erase(it);
        ended_.push_back(end);
    }
    if (look && queue.count("")) {
        for (auto t = tasks_.begin(); t != tasks_.end();) {
            if (queue.count(t->first)) {
                ++t;
                continue;
            }
            // sacct is asked once per task, and not at all when the task's jobs have all left
            // their markers.
            const std::string reason = t->second.empty() ? "" : why(t->first);
            for (const std::string& id : t->second) {
                JobEnd end;
                end.id = id;
                end.lost = reason;
                inFlight_.erase(id);
                ended_.push_back(end);
            }
            t = tasks_.erase(t);
        }
        // An array whose tasks are all over is not cancelled at the end.
        for (auto a = arrays_.begin(); a != arrays_.end();) {
            bool left = false;
            // The underscore keeps array 12 from claiming a task of array 123.
            for (const auto& t : tasks_) left = left || t.first.rfind(*a + "_", 0) == 0;
            a = left ? std::next(a) : arrays_.erase(a);
        }
    }
    return true;
}

bool SlurmRunner::next(JobEnd& end, std::string& error, const volatile std::sig_atomic_t* stop) {
    for (;;) {
        if (*stop) {
            error = "stopped by a signal";
            return false;
        }
        if (!ended_.empty()) {
            end = ended_.front();
            ended_.pop_front();
            return true;
        }
        // New jobs wait a moment for more, so that they go as one array.
        if (!pending_.empty() &&
            (Clock::now() - firstPending_ > std::chrono::milliseconds(500) || inFlight_.empty())) {
            // With 4 jobs per task an array takes 4000 jobs, so 9000 waiting jobs go as 4000, 4000
            // and 1000. When nothing is in flight they go without the half second's wait.
            const std::size_t most =
                MAX_TASKS * static_cast<std::size_t>(std::max(1, s_.slurmBatch));
            while (!pending_.empty()) {
                const std::size_t n = std::min(pending_.size(), most);
                const std::vector<Job> chunk(pending_.begin(),
                                             pending_.begin() + static_cast<long>(n));
                pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(n));
                if (!flush(chunk, error)) return false;
            }
        }
        if (!poll(error)) return false;
        // Keeps the loop from spinning, yet short enough that a set *stop is soon noticed.
        if (ended_.empty()) ::usleep(200000);
    }
}

int SlurmRunner::finish(bool stopRunning) {
    if (!started_) return 0;
    started_ = false;
    // With no job in flight and no stop asked for, arrays still listed are left to end by
    // themselves.
    if (!arrays_.empty() && (stopRunning || !inFlight_.empty())) {
        std::vector<std::string> args = {"scancel"};
        args.insert(args.end(), arrays_.begin(), arrays_.end());
        runCommand(args, nullptr, slurmDir_ + "/scancel.err");
        arrays_.clear();
    }
    return 0;
}

}  // namespace

std::unique_ptr<JobRunner> makeSlurmRunner() {
    return std::make_unique<SlurmRunner>();
}

}  // namespace split
