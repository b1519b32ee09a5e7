// Inbound files by their kind: packets, stored messages, mail bundles.
#pragma once

#include <string>

namespace vorlan {

// Tosses one inbound file: a packet, a stored message or a mail bundle.
void TossArc(const std::string& directory, const std::string& name);
// True when directory + name is a packet by its name or a bundle by its
// first bytes: what a bundle announcement may name.
bool shapedLikeMail(const std::string& directory, const std::string& name);
void tossArchives(const std::string& directory, const std::string& pattern);

}  // namespace vorlan
