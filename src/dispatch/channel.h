// Which channel a command arrived on. A body whose rule differs between the page of this PC and a
// LAN client takes the channel as its first parameter after the handle; the desktop declarations
// pass Desktop, the LAN dispatch passes Lan.
#pragma once

namespace varqesh {

enum class Channel { Desktop, Lan };

}  // namespace varqesh
