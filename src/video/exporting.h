// The managed state of export: one lock around the one export job, if any.
#pragma once

#include <memory>
#include <mutex>

namespace kivo {

struct ExportJob;  // the running ffmpeg child and its pipes

struct Exporting {
  std::mutex lock;
  std::shared_ptr<ExportJob> job;  // shared_ptr: its deleter is fixed where the job is made
};

}  // namespace kivo
