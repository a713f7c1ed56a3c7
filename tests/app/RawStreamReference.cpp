// The nodra tests' reader of raw streams, written from the replay rules alone, counts the events
// of the raw files that whole runs of the window write.
#include "../nodra/DataRawDecoder.cpp"
