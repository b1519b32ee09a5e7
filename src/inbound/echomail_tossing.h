// What becomes of the message in CurrentMessage: netmail and unknown areas to
// the netmail directory, insecure senders to HOLDPATH, duplicates to DUPPATH,
// echomail onto its area's board and on to the area's other nodes.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace vorlan {

struct TossingState {
  // A message of the current toss found no place to be stored.
  bool storeFailed = false;
  // Boards already logged as unable to take messages: a full base is logged
  // once per board, not once per message with its alarm.
  std::set<uint16_t> fullBoards;
  // Stored messages set aside as too large in this run, already logged: the
  // netmail directory scan that follows does not log them again.
  std::set<std::string> tooLargeLogged;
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
// sent bits; returns its number, 0 (and tossingFailed) when none was free.
uint16_t storeMessageFile(const std::string& directory, uint16_t& counter, bool continueCopy,
                          uint32_t* textBytes = nullptr);
// The tag of the message's AREA: line as tossing would read it (the first line
// that is neither empty nor a kludge), or "" for netmail. Bytes that are no
// text are shown as "?".
std::string echomailTagForLog();
// Stores it in MAILPATH with its AREA: line, for a later run to toss.
void storeAsNetmail();
// Mail for a board that has no room: stored as netmail with its AREA: line
// until a run finds room, under the address of the link it came from, which
// passed the SECURE check then and is the one it must not go back to.
void storeUntilThereIsRoom();

}  // namespace vorlan
