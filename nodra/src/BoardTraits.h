// What one simulated board is: its identity (generation, family, model, serial number, firmware),
// its hardware (channels, sample rate, ADC bits, amplifier or channel groups), the faults it starts
// with and free settings for the data path. Built from the family's facts, then from the registry's
// settings ("Key=value", the keys of the NODRA_SIM_CONFIG file).
#pragma once

#include "VEXA_Nodra.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nodra {

struct BoardTraits {
    std::string address; // the board's URL in one spelling
    int generation = 2;
    std::string family = "G320";
    std::string modelName;
    std::string serial;
    std::string fwType = "Scope";
    std::string formFactor = "Desktop";
    std::string firmwareRelease; // kel2 CupVer, kel1 AMC_FwVer
    std::string rocRelease; // kel1 ROC_FwVer
    std::string sfpLinkProtocol = "1GbE";
    int channels = 64;
    double sampleRateMHz = 125;
    int adcBits = 14;
    double inputRangeVpp = 2.0;
    int vgaCount = 0; // second generation "G325": amplifiers shared by groups of channels
    int groupCount = 0; // first generation "XX320": channel groups
    uint64_t maxRawDataSize = 8u << 20;

    // Faults the board starts with.
    VEXA_Nodra_ErrorCode openResult = NODRA_OK; // -14 opens with a warning; anything else refuses
    bool answering = true;
    uint32_t errorFlags = 0; // kel2 ErrorFlags bits; kel1: 1 ADC shut-down, 2 PLL unlock, 4 over-temperature
    std::vector<std::string> failRead, failWrite, failCommand, failLookup; // full paths, any letter case
    VEXA_Nodra_ErrorCode failCode = NODRA_GENERIC_ERROR;
    int rebootMs = 0; // a reboot leaves the board unanswering this long
    int callDelayUs = 0; // every call on the board's handles first waits this long

    // Tree shape for the parameter browser.
    int extraRootFolders = 0; // empty folders added under the root
    int wideChoice = 0; // allowed values of /par/WideChoice; 0: no such parameter

    std::map<std::string, std::string> extra; // other settings (lower-case keys), for the data path

    double samplePeriodNs() const { return 1000.0 / sampleRateMHz; }
};

// Fills in the family's facts once the family is set: channels, rate, bits, groups, model name...
// False for a family code the simulator does not know.
bool applyFamilyDefaults(BoardTraits& traits, const std::string& family);

// One registry setting ("Family", "Channels", "OpenResult", "FailRead", ...); keys in any letter
// case, unknown keys kept in extra. False with the reason for a value that does not fit.
bool applySetting(BoardTraits& traits, const std::string& key, const std::string& value, std::string& problem);

// Settings of a whole "Key=value;Key=value" text, applied in order ("Family" first when present).
bool applySettings(BoardTraits& traits, const std::string& settings, std::string& problem);

// Whether the traits describe a board the models can build (counts in range, groups dividing...).
bool checkTraits(const BoardTraits& traits, std::string& problem);

} // namespace nodra
