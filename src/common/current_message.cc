#include "common/current_message.h"

#include <new>

#include "platform/exit.h"
#include "platform/module_state.h"

namespace vorlan {

CurrentMessageState CurrentMessage;

bool allocateMessageBuffer(uint32_t size) {
  if (CurrentMessage.MessageBuffer != nullptr) return true;
  // The buffer is checked by its caller, so exhaustion must not reach the
  // heap handler that stops the run.
  platform::HeapCheckedByCaller checked;
  auto* p = new (std::nothrow) unsigned char[size == 0 ? 1 : size]();
  if (p == nullptr) return false;
  CurrentMessage.MessageBuffer = p;
  CurrentMessage.bufferSize = size;
  return true;
}

void resetCurrentMessage() {
  unsigned char* buffer = CurrentMessage.MessageBuffer;
  uint32_t size = CurrentMessage.bufferSize;
  CurrentMessage = CurrentMessageState();
  CurrentMessage.MessageBuffer = buffer;
  CurrentMessage.bufferSize = size;
}

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kShared, "current message", resetCurrentMessage);
}  // namespace

}  // namespace vorlan
