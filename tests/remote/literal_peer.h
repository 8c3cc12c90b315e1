// Test support: the block-frame stream procedures exactly as the original
// design describes them, without this program's repairs for lossy networks
// (no answer to repeated frames, one send per 5 s of silence, the next
// datagram taken as the verdict). Stands for a peer PC running the original
// program.
#pragma once

#include <cstdint>

#include "link/programmer_link.h"

namespace bx::remote::test::literal {

int sendStreamBlockFrames(link::ProgrammerLink& link, uint32_t jobType);
int receiveStream(link::ProgrammerLink& link, uint8_t* buffer, int maxFrame);
// The verdict read after a send: the code of the next 8 bytes, 0 when none.
int readVerdict(link::ProgrammerLink& link);

}  // namespace bx::remote::test::literal
