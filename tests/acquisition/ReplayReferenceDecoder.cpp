// The nodra tests' reader of raw streams, written from the replay rules alone, serves the replay
// tests as the reference the program's decoder is compared with.
#include "../nodra/DataRawDecoder.cpp"
