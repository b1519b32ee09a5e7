// The highest packet number handed out so far, kept across runs in
// VORLAN.SEQ. A packet of an earlier run may still wait under its name
// inside a bundle the mailer has not sent yet, and a packer's add replaces a
// member of the same name: names made from the clock alone repeat when runs
// follow each other within a few seconds, or when the clock goes back.
#pragma once

#include <cstdint>

namespace vorlan {

constexpr const char* kPacketSequenceFile = "VORLAN.SEQ";

// The number kept by earlier runs; 0 when there is none (or it is not a
// number this program wrote). A file that cannot be read stops the run.
int32_t readPacketSequence();
// Keeps `number`; a failure stops the run before anything is packed, so the
// packets wait in TEMPPATH for the next run.
void writePacketSequence(int32_t number);

}  // namespace vorlan
