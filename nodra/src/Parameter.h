// One parameter of a simulated board: what it accepts (numbers with limits, enumerations,
// "|"-joined lists, channel masks, plain text) and the canonical text it reads back.
#pragma once

#include <string>
#include <vector>

namespace nodra {

enum class ValueKind { Number, Choice, MultiChoice, Mask, Text };

// Values the board computes at the moment they are read instead of storing them.
enum class LiveValue { None, AcquisitionStatus, AcqRunning, ErrorFlags, PllLocked, ChannelShutDown, ChannelOverTemp };

struct ParameterTraits {
    ValueKind kind = ValueKind::Text;
    bool readOnly = false;
    bool setInRun = true;
    std::string description;
    std::string powerOn; // the value after power-on and reset

    // Numbers.
    double minimum = 0;
    double maximum = 0;
    double increment = 1;
    std::string unit;
    int unitExponent = 0;
    bool integral = false; // rounded to the nearest multiple of the increment
    bool alignUp = false; // raised to the next multiple of the increment above the minimum
    bool wrapsSigned32 = false; // "4294967295" is the unsigned text of -1

    // Choices: the canonical spellings (the built-in models use at most 32).
    std::vector<std::string> allowed;

    // Masks: bits above this width are dropped.
    unsigned maskBits = 64;

    LiveValue live = LiveValue::None;
};

class Parameter
{
public:
    explicit Parameter(ParameterTraits traits);

    const ParameterTraits& traits() const { return parameterTraits; }
    const std::string& value() const { return current; }

    // The canonical text a write of text would store, or false with the reason in problem.
    // Numbers are clamped to the limits, never refused for being out of range.
    bool accept(const std::string& text, std::string& canonical, std::string& problem) const;
    void store(const std::string& canonical) { current = canonical; }
    void restorePowerOn() { current = parameterTraits.powerOn; }

private:
    bool acceptNumber(const std::string& text, std::string& canonical, std::string& problem) const;
    bool acceptChoice(const std::string& text, std::string& canonical, std::string& problem) const;
    bool acceptMultiChoice(const std::string& text, std::string& canonical, std::string& problem) const;
    bool acceptMask(const std::string& text, std::string& canonical, std::string& problem) const;
    const std::string* findAllowed(const std::string& word) const;
    std::string allowedList() const;

    ParameterTraits parameterTraits;
    std::string current;
};

} // namespace nodra
