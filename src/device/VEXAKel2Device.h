// VEXAKel2Device: a second-generation board ("kel2://" URLs, families "G310", "G320", "G325",
// "G331"), or an offline board replayed from a second-generation raw file. Every operation is a
// short sequence of library calls on the board's parameter paths, with the unit conversions
// between the board's values (dB, percent, ns) and the program's (gain factors, samples).
//
// The family code, read once at construction, decides what the board offers: "G325" has
// variable-gain amplifiers shared by groups of channels, "G310" and "G331" a gain per channel and no
// decimation, the other families neither gain control.
#pragma once

#include "VEXADevice.h"

#include <memory>

class VEXAKel2Device : public VEXADevice
{
public:
    // Unit of the trigger time stamps, in ns.
    static constexpr int kClockTickNs = 8;

    // Reads the whole board (error flags, geometry, gains, endpoints, serial number, the record-length
    // and pre-trigger bindings) unless offline. A library error propagates and nothing is left
    // behind; flags the board reports only set errorState.
    VEXAKel2Device(QString name, QString connectionType, QString connectionArgument, quint64 handle,
                   bool offline);
    // A board that reads nothing (handle 0, not offline): the replay code asks it about raw words.
    VEXAKel2Device();
    ~VEXAKel2Device() override;

    // The read-data format of decoded events (timestamp, trigger id, waveforms, their sizes, event
    // size, flags), given to the scope endpoint by SetDataFormat.
    static const char* const kReadFormat;

    QString boardFamily;                              // "/par/FamilyCode" as read at construction
    std::unique_ptr<DeviceParameter> preTriggerParam; // binding of "/par/PreTriggerT" (ns)

    // ---- Operations of this generation only ----------------------------------------------------
    QString GetTempAirIn();
    QString GetTempAirOut();
    QString GetTempCore();
    QString GetTempDCDC();
    QString GetTempFirstADC();
    QString GetTempLastADC();

    // ---- Virtual operations ------------------------------------------------------------------
    quint32 ReadErrorFlags() override;
    PathValues MapEntriesTaken(const ParameterMap& globalMap, const QVector<ParameterMap>& channelMaps,
                               const QVector<ParameterMap>& groupMaps) const override;
    void ReadAllDCOffsets() override;
    double GetDCOffset(int channel) override;
    double GetRecordLengthUs() override;
    void SetDCOffset(int channel, double percent) override;
    void UpdateADCToVolts(int channel) override;
    double GetGain(int channel) override;
    void SetGain(int channel, double gain) override;
    int GetThreshold(int channel) override;
    void SetThreshold(int channel, int counts) override;
    std::unique_ptr<DeviceParameter> ThresholdParam(int channel) override;
    void SetStartSource(const QString& source) override;
    QString GetStartSource() override;
    void SetStartDelay(quint32 delay) override;
    void SetTrgOutMode(const QString& mode) override;
    QString GetTrgOutMode() override;
    QString GetClockSource() override;
    void SetClockSource(const QString& source) override;
    QString GetAcqTriggerSource() override;
    void SetAcqTriggerSource(const QString& source) override;
    int TriggerSourceMask() override;
    void SetSelfTriggerMask(const QString& mask) override;
    QString GetSelfTriggerMask() override;
    void SetDecimation(quint32 factor) override;
    int GetDecimation() override;
    void StartAcquisition() override;
    void StopAcquisition() override;
    void StopKeepingData() override;
    QString GetAcquisitionStatus() override;
    void SetDataFormat(const QString& format) override;
    QString GetFwRelease() override;
    QString GetFormFactor() override;
    bool IsChannelEnabled(int channel) override;
    QString ErrorFlagsText(quint32 flags) override;
    void SetTriggerSourceMask(int bits) override;
    double GetPreTriggerNs() override;
    double GetPreTriggerSamples() override;
    double GetPreTriggerMinNs() override;
    double GetPreTriggerMaxNs() override;
    double GetPreTriggerIncrementNs() override;
    double GetPreTriggerMinSamples() override;
    double GetPreTriggerMaxSamples() override;
    double GetPreTriggerIncrementSamples() override;
    void SetSelectWave(const QString& wave) override;
    QString GetSelectWave() override;
    void SetGPIOMode(const QString& mode) override;
    QString GetGPIOMode() override;
    QString GetSFPLinkProtocol() override;
    void SetTriggerThrMode(const QString& mode) override;
    void SetPreTrigger(const QString& text) override;
    QString GetTrgOutMask() override;
    void Reboot() override;
    void SetSyncOutMode(const QString& mode) override;
    QString GetClockOutFP() override;
    void SetClockOutFP(const QString& enable) override;
    QString GetVetoSource() override;
    void SetIOLevel(const QString& level) override;
    QString GetIOLevel() override;
    void SetStartMode(const QString& mode, quint32 delay) override;
    bool IsRawEventHeader(quint64 word) const override;
    bool IsRawEventTrailer(quint64 word) const override;
    double GetRecordLengthNs() override;
    void ReadDeviceInfo() override;
    DeviceParameter* CreateWindowParams() override;
    // "G325": channels share the amplifiers under /vga/.
    bool HasVgaGroups() const;

protected:
    void PrepareConfiguration() override;
    void RefreshAfterConfiguration() override;
    QString ConfigurationWriteError(const QString& path) const override;

private:
    // Family rules.
    bool HasChannelGain() const;      // "G310", "G331"
    bool HasGainControl() const;      // either of the two
    bool HasDecimation() const;       // every family but "G310" and "G331"
    bool IsChannel(int channel) const;

    // Path of the gain node that serves the channel (an amplifier on "G325", else the channel).
    QString GainPath(int channel) const;
    // Reads the channel's gain in dB into gains[channel]; false when the read failed.
    bool ReadGain(int channel);
    // Reads the channel's volts per count into voltsPerCount[channel]; false when the read failed.
    bool ReadADCToVolts(int channel);
    // The gain reads of ReadDeviceInfo: failures keep the default of 1.
    void ReadInitialGains();
    // Number of amplifiers under "/vga/"; throws outside 1..1024.
    int CountAmplifiers();

    // Library access that never reaches the library for an offline board: reads give an empty
    // text, writes and commands do nothing.
    QString Read(const QString& path, const QString& prefix);
    void Write(const QString& path, const QString& value, const QString& prefix);
    void Command(const QString& path, const QString& prefix);

    bool StartSourceIsSwCmd();
    // ApplyConfiguration helpers.
    enum class MapKind { Global, Channel, Amplifier };
    // The entries of one map the board takes, in sorted order.
    PathValues EntriesTaken(const ParameterMap& map, MapKind kind) const;
    // How many of the amplifier maps the board takes (none unless channels share amplifiers).
    int AmplifierMapsTaken(const QVector<ParameterMap>& groupMaps) const;
    bool SkipsGlobalKey(const QString& key) const;
    void RefreshWindowCaches();
};
