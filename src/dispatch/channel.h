// Which channel a command arrived on. A body whose rule differs between the page of this PC and a
// LAN client (a refusal, a permission) takes the channel as its first parameter after the handle; the
// desktop declarations pass Desktop, the LAN dispatch passes Lan. The key order of an answer follows
// from the channel here alone (dispatch/command.h runs every body under it).
#pragma once

#include "util/json_text.h"

namespace varqesh {

enum class Channel { Desktop, Lan };

// The key order an answer is written in on the channel (util/json_text.h).
constexpr KeyOrder key_order_of(Channel channel) {
  return channel == Channel::Lan ? KeyOrder::Ascending : KeyOrder::Declared;
}

}  // namespace varqesh
