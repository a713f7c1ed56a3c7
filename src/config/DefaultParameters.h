// Built-in default values of the common parameter maps of both board generations: what a newly
// connected board receives until a configuration file replaces them.
#pragma once

#include "device/VEXADevice.h" // ParameterMap

#include <QVector>

namespace DefaultParameters {

// Second generation: 17 board-wide entries, six entries in each of the 64 channel maps and the
// VGA gain in VGA maps 0..3. The vectors are grown to 64 and 32 maps when shorter; existing
// keys get the default value, other keys stay.
void fillSecondGeneration(ParameterMap& global, QVector<ParameterMap>& channels,
                          QVector<ParameterMap>& vga);

// First generation: 12 board-wide entries, four entries in each of the 64 channel maps and four
// in each of the 32 group maps; same growing and replacing rules.
void fillFirstGeneration(ParameterMap& global, QVector<ParameterMap>& channels,
                         QVector<ParameterMap>& groups);

} // namespace DefaultParameters
