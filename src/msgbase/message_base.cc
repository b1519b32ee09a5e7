#include "msgbase/message_base.h"

#include <string>

#include "msgbase/message_base_io.h"
#include "common/log.h"
#include "msgbase/pack_journal.h"
#include "config/settings.h"
#include "msgbase/base_spelling.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/module_state.h"

namespace vorlan {

MessageBase messageBase;

namespace msgbase_io {

void check(int error, std::string_view what) {
  if (error == 0) return;
  messageBase.ioFailed = true;
  platform::ioStop(error, what);
}

uint32_t wholeRecords(platform::File& file, uint32_t recordSize, std::string_view what) {
  int64_t size = 0;
  check(file.size(&size), what);
  return static_cast<uint32_t>(size / recordSize);
}

uint32_t recordsRoundedUp(platform::File& file, uint32_t recordSize, std::string_view what) {
  int64_t size = 0;
  check(file.size(&size), what);
  return static_cast<uint32_t>((size + recordSize - 1) / recordSize);
}

void cutToRecords(platform::File& file, uint32_t records, uint32_t recordSize, std::string_view what) {
  int64_t size = 0;
  check(file.size(&size), what);
  if (size > int64_t{records} * recordSize) check(file.truncate(int64_t{records} * recordSize), what);
}

void writeRecord(platform::File& file, uint32_t record, uint32_t recordSize,
                 const unsigned char* data, std::string_view what) {
  check(file.seek(int64_t{record} * recordSize), what);
  check(file.write(data, recordSize), what);
}

void writeInfo() {
  unsigned char raw[kMessageInfoSize];
  encodeMessageInfo(messageBase.info, raw);
  writeRecord(messageBase.infoFile, 0, kMessageInfoSize, raw, "writing MSGINFO.BBS");
  messageBase.infoDirty = false;
}

bool readInfo() {
  unsigned char raw[kMessageInfoSize];
  check(messageBase.infoFile.seek(0), "reading MSGINFO.BBS");
  int e = messageBase.infoFile.readExact(raw, sizeof raw);
  if (e == platform::kReadPastEnd) return false;
  check(e, "reading MSGINFO.BBS");
  messageBase.info = decodeMessageInfo(raw);
  messageBase.infoDirty = false;
  return true;
}

}  // namespace msgbase_io

namespace {

using msgbase_io::check;

// The lock covers both bytes that other programs on the base lock (406 and
// 407), just past the record, so it never keeps anybody from reading it.
constexpr int64_t kLockOffset = 406;
constexpr int64_t kLockLength = 2;

struct BaseFile {
  platform::File MessageBase::*file;
  const char* name;
};

// The order in which the files are opened and reopened.
constexpr BaseFile kFiles[] = {
    {&MessageBase::headerFile, "MSGHDR.BBS"},   {&MessageBase::indexFile, "MSGIDX.BBS"},
    {&MessageBase::toIndexFile, "MSGTOIDX.BBS"}, {&MessageBase::infoFile, "MSGINFO.BBS"},
    {&MessageBase::textFile, "MSGTXT.BBS"},
};

std::string fileName(const char* name) { return baseFileName(name); }

// Ends the run, before anything is opened, when the directory holds files of
// the set in two spellings.
void takeSpelling() {
  MessageBase& mb = messageBase;
  const BaseSpelling spelling = findBaseSpelling(mb.quickBbsPath);
  if (spelling.mixed()) {
    fatalError("Two message bases in " + (mb.quickBbsPath.empty() ? "the working directory" : mb.quickBbsPath) +
               ": " + spelling.first + " and " + spelling.second + "; keep one set");
  }
  mb.lowerCaseNames = spelling.lowerCase;
}

// A missing file is created; an existing one is never truncated, even when
// another program creates it between our two attempts.
void openOrCreate(platform::File& file, const std::string& name) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int e = file.open(name, platform::OpenMode::kReadWrite);
    if (e == 0) return;
    if (e != platform::kFileNotFound) platform::ioStop(e, "opening " + name);
    e = file.open(name, platform::OpenMode::kCreateNew);
    if (e == 0) return;
    if (e != platform::kFileExists) platform::ioStop(e, "creating " + name);
  }
  platform::ioStop(platform::kAccessDenied, "opening " + name);
}

void takeLock() {
  MessageBase& mb = messageBase;
  if (!mb.multi || mb.lockHeld) return;
  for (;;) {
    int e = mb.infoFile.lockRange(kLockOffset, kLockLength);
    if (e == platform::kOk) {
      mb.lockHeld = true;
      return;
    }
    if (e == platform::kInvalidFunction) return;  // no locking here: go on
    // The kernel itself waits for a lock held elsewhere; any other answer is
    // a fault that asking again would only repeat for ever.
    if (e != platform::kLockViolation && e != platform::kSharingViolation) {
      platform::ioStop(e, "locking MSGINFO.BBS");
    }
  }
}

void releaseLock() {
  MessageBase& mb = messageBase;
  if (!mb.lockHeld) return;
  mb.infoFile.unlockRange(kLockOffset, kLockLength);  // the answer is of no use
  mb.lockHeld = false;
}

// A message still open at an end of the program is completed, unless its own
// writing failed: a second try on a full disk would leave it torn, and a
// message completed there is one the next run does not know it has and
// stores again. It is taken out instead, and the next run stores it once; so
// is a message stored whose forwarding the stop cut short.
void exitRoutine() {
  if (messageBase.messageOpen) {
    if (messageBase.ioFailed) {
      abandonMessage();
    } else {
      finishMessage();
      confirmStoredMessage();
    }
  } else if (platform::stoppingOnError()) {
    withdrawHeldMessage();
  }
  if (messageBase.baseOpen) closeMessageBase();
}

}  // namespace

void resetMessageBase() {
  for (const BaseFile& f : kFiles) (messageBase.*f.file).close();
  messageBase = MessageBase{};
}

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kStorage, "message base", resetMessageBase);
}  // namespace

void startMessageBase() {
  resetMessageBase();
  platform::installExitRoutine(exitRoutine);
}

bool messageBaseOpen() { return messageBase.baseOpen; }

void openMessageBase() {
  MessageBase& mb = messageBase;
  if (mb.baseOpen) return;
  mb.quickBbsPath = settings.QUICKBBSPATH;
  mb.multi = settings.MULTI;
  // A pack killed after it had committed to its new files: they are the
  // base, and the renames it did not get to come first.
  bool packCompleted = false;
  if (int e = completePackSwap(mb.quickBbsPath, &packCompleted)) {
    platform::ioStop(e, "completing the interrupted pack of the message base");
  }
  if (packCompleted) {
    platform::consoleWrite("Completed the interrupted pack of the message base");
    platform::consoleLineEnd();
  }
  takeSpelling();
  // Every open is deny-none on this system, so MULTI needs no other mode.
  for (const BaseFile& f : kFiles) openOrCreate(mb.*f.file, fileName(f.name));
  if (!mb.multi) {
    // The index records are held and written a hundred messages at a time:
    // the headers are what was stored, and a run that stops before the
    // records are out leaves headers that recovery indexes again. With MULTI
    // another program reads the indexes as soon as the lock is released, so
    // each message's records are written before that.
    check(mb.indexFile.setWriteBuffering(true), "writing MSGIDX.BBS");
    check(mb.toIndexFile.setWriteBuffering(true), "writing MSGTOIDX.BBS");
  }
  // Under the lock, so that two runs starting on a new base at once cannot
  // replace a record the other has just written.
  takeLock();
  if (!msgbase_io::readInfo()) {
    mb.info = MessageInfo{};
    msgbase_io::writeInfo();
  }
  recoverMessageBase();
  releaseLock();
  mb.infoDirty = false;
  mb.baseOpen = true;
}

void CheckMsgBaseOpen() {
  if (messageBase.baseOpen) return;
  platform::consoleWrite("Error in CheckMsgBaseOpen:  Message base has not been opened!");
  platform::consoleLineEnd();
  platform::terminateProgram(1);
}

void flushMessageBase() {
  CheckMsgBaseOpen();
  MessageBase& mb = messageBase;
  if (mb.infoDirty) msgbase_io::writeInfo();
  for (const BaseFile& f : kFiles) {
    platform::File& file = mb.*f.file;
    // Closing MSGINFO.BBS would drop the lock that a message being written
    // holds, and another program could take the same record numbers.
    if (&file == &mb.infoFile && mb.lockHeld) continue;
    const std::string name = fileName(f.name);
    check(file.close(), "closing " + name);
    check(file.open(name, platform::OpenMode::kReadWrite), "opening " + name);
  }
}

void closeMessageBase() {
  flushMessageBase();
  MessageBase& mb = messageBase;
  releaseLock();
  for (const BaseFile& f : kFiles) {
    check((mb.*f.file).close(), std::string("closing ") + fileName(f.name));
  }
  mb.baseOpen = false;
}

void lockMessageInfo() {
  MessageBase& mb = messageBase;
  if (!mb.multi || !mb.baseOpen || mb.lockHeld) return;
  takeLock();
  if (!msgbase_io::readInfo()) platform::ioStop(platform::kReadPastEnd, "reading MSGINFO.BBS");
}

void lockMessageInfoForNewMessage() {
  MessageBase& mb = messageBase;
  if (!mb.multi || !mb.baseOpen || mb.lockHeld) return;
  takeLock();
  // Only here, between messages: no record number of the old files is in
  // hand that would then name another message.
  while (mb.lockHeld && mb.infoFile.replacedOnDisk()) {
    releaseLock();
    if (int e = completePackSwap(mb.quickBbsPath)) {
      platform::ioStop(e, "completing the interrupted pack of the message base");
    }
    for (const BaseFile& f : kFiles) {
      platform::File& file = mb.*f.file;
      const std::string name = fileName(f.name);
      check(file.close(), "closing " + name);
      openOrCreate(file, name);
    }
    takeLock();
  }
  if (!msgbase_io::readInfo()) platform::ioStop(platform::kReadPastEnd, "reading MSGINFO.BBS");
}

void unlockMessageInfo() {
  MessageBase& mb = messageBase;
  if (!mb.multi || !mb.baseOpen) return;
  if (mb.infoDirty) msgbase_io::writeInfo();
  releaseLock();
}

}  // namespace vorlan
