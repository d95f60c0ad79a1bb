// Which channel a command arrived on. A body whose rule differs between the page of this PC and a
// LAN client takes the channel as its first parameter after the handle; the desktop declarations
// pass Desktop, the LAN dispatch passes Lan.
#pragma once

#include "util/json_text.h"

namespace varqesh {

enum class Channel { Desktop, Lan };

// The key order a long list is written in for the channel (util/json_text.h).
constexpr KeyOrder key_order_of(Channel channel) {
  return channel == Channel::Lan ? KeyOrder::Ascending : KeyOrder::Declared;
}

}  // namespace varqesh
