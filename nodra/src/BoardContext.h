// What a board's run engine may ask of the board. Every call is thread-safe and takes the board's
// parameter lock only for its own duration, so an engine must not call it while holding a lock
// that status() or the notifications of RunEngine wait for.
#pragma once

#include <cstdint>
#include <string>

namespace nodra {

class BoardContext
{
public:
    virtual ~BoardContext() = default;

    // The canonical value text of a parameter by full path in any letter case
    // ("/par/RecordLengthS", "/ch/3/par/ChEnable"); empty when the board has no such parameter.
    virtual std::string value(const std::string& path) const = 0;
    // The same read as a number; fallback when absent or not a number.
    virtual double number(const std::string& path, double fallback) const = 0;

    virtual int generation() const = 0; // 1 or 2
    virtual std::string family() const = 0; // "G325", "XX320", ...
    virtual std::string serial() const = 0;
    virtual std::string address() const = 0; // the board's URL in one spelling
    virtual int channelCount() const = 0;
    virtual int groupCount() const = 0; // "XX320" channel groups, else 0
    virtual int vgaCount() const = 0; // "G325" amplifiers, else 0
    virtual double samplePeriodNs() const = 0;
    virtual int adcBits() const = 0;
    virtual double clockTickNs() const = 0; // time-stamp unit
    virtual uint64_t maxRawDataSize() const = 0;

    // False while the board does not answer (a provoked fault or a reboot in progress): reads
    // should then fail with NODRA_COMMUNICATION_ERROR.
    virtual bool answering() const = 0;
    // A free setting of the board's registry entry (lower-case key), empty when absent.
    virtual std::string simSetting(const std::string& key) const = 0;
    // Raises error-flag bits as the board reports them (see nodraSimSetErrorFlags).
    virtual void raiseErrorFlags(uint32_t flags) = 0;
};

} // namespace nodra
