// VEXAKel1Device: a first-generation board ("kel1://" URLs, families "XX320", "XX331", "XX304",
// "XX305", "XX300", "XX310"), or an offline board replayed from a first-generation raw file. The
// class maps the board operations onto the first generation's parameter paths and converts its
// enumerated texts ("INDYN_2_0_VPP", "DECIM_FACTOR_4", "FPIOTYPE_NIM") and units into numbers.
//
// The family code decides what a board offers: "XX320" addresses DC offset, threshold and enable
// through channel groups ("/group/%1/par/Gr_..."), "320" and "304" boards decimate, "304" boards
// stamp triggers in 20 ns ticks (16 ns elsewhere), "305" and "310" report shutdown and
// over-temperature flags. Record length ("/par/RecLen") and post-trigger ("/par/PostTrg") are ns
// of undecimated samples; the pre-trigger is cached in undecimated samples (preTriggerSamples)
// and converted to ns with the sample period.
//
// A board that reports errors when it is opened is not read any further: it has no channels and
// no record-length or post-trigger binding, and every operation that needs them throws.
//
// Implementation files: VEXAKel1Device.cpp (construction, identification), _channels.cpp
// (per-channel parameters), _window.cpp (record length, pre-trigger, decimation, clock, I/O
// level), _config.cpp (parameter maps), _trigger.cpp (trigger sources and masks), _run.cpp (start
// modes, run control, read format).
#pragma once

#include "VEXADevice.h"

#include <memory>

class VEXAKel1Device : public VEXADevice
{
public:
    // Unless offline: reads the error flags; a board with flags only sets errorState, otherwise it
    // is read completely (device information, then the two bindings). A library error propagates.
    VEXAKel1Device(QString name, QString connectionType, QString connectionArgument, quint64 handle,
                   bool offline);
    ~VEXAKel1Device() override;

    // Unit of the family's trigger time tags, in ns.
    static int ClockTickNs(const QString& familyCode);

    // The read-data format of decoded events given to the scope endpoint (314 characters).
    static const char* const kReadFormat;

    // Input range text of "/ch/%1/par/Ch_InDyn" to Vpp; 1.0 for a text outside the table.
    static double InDynToVpp(const QString& text);
    // Vpp to the input range text; empty for a value that is not exactly one of the table's.
    static QString VppToInDyn(double vpp);

    std::unique_ptr<DeviceParameter> postTriggerParam;  // binding of "/par/PostTrg", ns
    int channelsPerGroup = 1;             // "XX320": channels sharing one group node
    bool coupleTrgModeSupported = false;  // channels self-trigger in even/odd pairs

    // ---- Operations of this generation only ----------------------------------------------------
    QString GetClockSourceRaw();
    // Not on VME boards, which take their clock from the crate (SetExtClock writes nothing there).
    void SetExtClock(const QString& value);
    bool ClockFromCrate() const;
    void SetChannelEnabled(int channel, bool enabled);
    void CalibrateADC();
    // 0 when the temperature cannot be read.
    double GetChannelADCTemperature(int channel);

    void SetOutPropagateMask(const QString& mask);
    void SetTrgExtEnable(const QString& value);
    void SetTrgSwEnable(const QString& value);
    void SetTrgExtOutPropagate(const QString& value);
    void SetTrgSwOutPropagate(const QString& value);
    void SetExtTrgInhibit(const QString& value);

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

protected:
    void PrepareConfiguration() override;
    void RefreshAfterConfiguration() override;
    QString ConfigurationWriteError(const QString& path) const override;

private:
    // ---- Family tests (exact letter case) ------------------------------------------------------
    bool IsGroupedFamily() const;   // equals "XX320"
    bool HasGroupEnables() const;   // contains "320"
    bool HasDecimation() const;     // contains "320" or "304"
    bool ReportsChannelFaults() const;  // contains "310" or "305"
    bool IsGrouped() const;         // channelsPerGroup > 1

    // Group of a channel (channel ÷ channelsPerGroup) and the number of groups.
    int GroupOf(int channel) const;
    int GroupCount() const;
    // "/group/<g>/par/Gr_<leaf>" on the grouped family, else "/ch/<c>/par/Ch_<leaf>".
    QString ChannelOrGroupPath(int channel, const QString& leaf) const;
    QString EnablePath(int channel) const;
    bool IsChannel(int channel) const;
    // Throws a clear error when the channel does not exist on this board.
    void RequireChannel(int channel, const QString& prefix) const;
    // Throws a clear error when the record-length and post-trigger bindings are missing (a board
    // that reported errors when it was opened).
    void RequireWindowParams(const QString& prefix) const;

    // ---- Library helpers ------------------------------------------------------------------------
    bool ReadBoolean(const QString& path, const QString& prefix);  // "TRUE"
    void WriteBoolean(const QString& path, bool value, const QString& prefix);
    // Reads without throwing; false when the library refuses.
    bool TryReadText(const QString& path, QString& value);
    void ReadGroupSize();

    // ---- Record length and pre-trigger -----------------------------------------------------------
    // Post-trigger value read from the board (unsigned ns).
    quint64 ReadPostTriggerNs();
    // Pre-trigger in ns for record length x decimation and a post-trigger, 0 when the post-trigger
    // is longer than the record.
    double PreTriggerNsOf(double postTriggerNs, int factor);
    // Caches the pre-trigger in samples and returns it in ns.
    double RefreshPreTrigger(int factor);
    int CachedDecimation() const;

    // ---- Masks -------------------------------------------------------------------------------
    // Group k's bit is set when any of its channels' bits is set.
    quint64 GroupMaskOf(quint64 channelMask) const;
    void WriteGroupSwitches(const QString& leaf, quint64 groupMask, const QString& prefix);
    quint64 ReadChannelSwitches(const QString& leafPath, bool byGroup, const QString& prefix);

    // ---- Start modes -------------------------------------------------------------------------
    void ApplyStartModeSteps(const QString& mode);
};
