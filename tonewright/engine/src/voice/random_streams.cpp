#include "tonewright/engine/src/voice/random_streams.h"

namespace tonewright {

namespace {
thread_local RandomStreams* t_streams = nullptr;
}

RandomStreamsScope::RandomStreamsScope(RandomStreams* streams) : previous_(t_streams) { t_streams = streams; }
RandomStreamsScope::~RandomStreamsScope() { t_streams = previous_; }
RandomStreams* scoped_random_streams() { return t_streams; }

}  // namespace tonewright
