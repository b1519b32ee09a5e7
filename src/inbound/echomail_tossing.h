// What becomes of the message in CurrentMessage: netmail and unknown areas to
// the netmail directory, insecure senders to HOLDPATH, duplicates to DUPPATH,
// echomail onto its area's board and on to the area's other nodes.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace vorlan {

// Attribute bits a message from outside never keeps when it is stored as a
// file: with them it would pass for one of this system's own file attaches.
constexpr uint16_t kStoredSentBit = 0x0008;
constexpr uint16_t kStoredLocalBit = 0x0100;

struct TossingState {
  // A message of the current toss found no place to be stored.
  bool storeFailed = false;
  // Boards already logged as unable to take messages: a full base is logged
  // once per board, not once per message with its alarm.
  std::set<uint16_t> fullBoards;
};

extern TossingState tossing;
void resetTossing();

// Clears the failure mark before a message is handed on.
void beginTossing();
// True when the message since beginTossing could not be stored anywhere.
bool tossingFailed();

void tossMessage();
void storeInBoard(uint16_t board);
void retossMessageFile(const std::string& directory, const std::string& name);

// Stores CurrentMessage as a *.MSG file of directory without the local and
// sent bits; false (and tossingFailed) when no number was free.
bool storeMessageFile(const std::string& directory, uint16_t& counter, bool continueCopy);
// Stores it in MAILPATH with its AREA: line, for a later run to toss.
void storeAsNetmail();
// Mail for a board that has no room: stored as netmail with its AREA: line
// until a run finds room, under the address of the link it came from, which
// passed the SECURE check then and is the one it must not go back to.
void storeUntilThereIsRoom();

}  // namespace vorlan
