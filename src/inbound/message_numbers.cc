/*
 * Defines the two counters of stored messages, both zero at start.
 */
#include "inbound/message_numbers.h"

namespace vorlan {

uint16_t netmailNumber = 0;
uint16_t badMessageNumber = 0;

}  // namespace vorlan
