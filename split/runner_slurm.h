// The Slurm back end of the jobs' runner (runner.h): the jobs go to the cluster as job
// arrays, each array task running a batch of jobs one after the other on a node that
// sees the output folder at the same path. A job's end is a marker file the task writes
// (DIR/slurm/ended); a task that leaves the queue without a job's marker lost that job.
#pragma once

#include <memory>

#include "runner.h"

namespace split {

std::unique_ptr<JobRunner> makeSlurmRunner();

}  // namespace split
