// The busy flag of a node in the flow-file outbound ("NNNNnnnn.bsy"): made
// exclusively before any of the node's files is touched and removed after,
// as the mailer does for every session. A flag older than BUSYAGE is one a
// crashed program left behind; it is removed and made anew.
#pragma once

#include <string>

#include "outbound/flow_paths.h"

namespace vorlan {

enum class BusyState { kOurs, kBusy, kFailed };

class BusyFlag {
 public:
  BusyFlag() = default;
  ~BusyFlag() { release(); }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

  // Makes the place's directory when it is missing, then the flag.
  BusyState acquire(const FlowPlace& place);
  void release();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool held_ = false;
};

}  // namespace vorlan
