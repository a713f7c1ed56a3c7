// VEXADevice: one digitizer board as the program sees it, either opened through the device library
// or made offline from a raw data file for replay. It holds the library handle, the board's identity
// and acquisition geometry, per-channel caches, the record-length binding, the event ring and raw
// ring of its reader thread, and a run timer. The generation classes implement the virtual
// operations; everything here that is not virtual is shared by both generations.
#pragma once

#include "DeviceParameter.h"
#include "EventArrivalNotifier.h"
#include "EventBuffer.h"
#include "VEXANodraException.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Parameter path (channel, group or amplifier number filled in) to value text.
using ParameterMap = QHash<QString, QString>;

class VEXADevice
{
public:
    static constexpr int kEventRingSize = 30;
    static constexpr int kRawRingSize = 6;
    // A consumer hands taken slots back this many at a time while it knows of further events...
    static constexpr int kEventReleaseBatch = 8;
    // ...and a producer on a full ring (or a raw writer on an empty raw ring) waits this long for
    // the other side before it sleeps: a wake-up through the kernel costs both threads more.
    static constexpr int kFullRingSpinUs = 30;

    // Offline boards (handle 0) never reach the library. The derived constructors read the board.
    VEXADevice(QString name, QString connectionType, QString connectionArgument, quint64 handle, bool offline);
    // Same defaults, empty texts, handle 0, not offline (used to ask the raw-word tests).
    VEXADevice();
    // The handle is closed by Disconnect before; the rings are released by their users.
    virtual ~VEXADevice();

    VEXADevice(const VEXADevice&) = delete;
    VEXADevice& operator=(const VEXADevice&) = delete;

    // ---- Fields ----------------------------------------------------------------------------
    int deviceKind = 0;                        // 1 first generation, 0 second generation
    std::atomic<bool> errorState{false};       // errors have been reported for this board
    quint32 reportedErrorFlags = 0;            // the flags of the board's last error report (GUI thread)
    bool connected = true;                     // the handle is open
    // The event ring's count, which the reader and the builder both write for every event, sits
    // on a cache line of its own: away from the ring's mutex the reader takes for every event and
    // from the flags both only read.
    static constexpr std::size_t kCacheLine = 64;
    // The ring locks are standard ones so that the thread sanitizer sees every hand-over.
    std::mutex ringMutex;                      // guards the producer's wait and the arrival notifier
    std::condition_variable ringNotFull;       // a producer waits on it while the event ring is full
    std::atomic<bool> dataFlowing{false};      // the reader's last read delivered data
    // 0 to kEventRingSize: raised by the producer under ringMutex, lowered by the consumer without
    // it (the count alone hands a slot over).
    alignas(kCacheLine) std::atomic<int> filledBuffers{0};
    alignas(kCacheLine) std::atomic<int> armed{0};  // 1 from ArmAcquisition to DisarmAcquisition
    QVector<double> dcOffsets;                 // percent of full scale
    QVector<double> gains;                     // factor (second generation) or input range in Vpp (first)
    int chainIndex = -1;                       // place in the start chain, 0 = master, -1 asynchronous
    std::atomic<qint64> replayTimeMs{0};       // offline: replay time, written by the replay reader
    int latencySamples = 0;                    // trigger latency in samples
    std::atomic<int> recordLengthPad{0};       // samples added beyond the requested record length
    int clockTickNs = 0;                       // unit of the trigger time stamps
    std::array<int, kEventRingSize> slotStartShift{};  // initial start shift per ring slot, all 0
    std::atomic<bool> swTriggerPending{false}; // a software trigger went out; the reader clears it
    std::array<std::vector<quint8>, kRawRingSize> rawBuffers;  // the raw ring
    // 0 to kRawRingSize, changed under rawMutex; atomic so that either side may look at it
    // without the mutex while it waits a few microseconds for the other.
    std::atomic<quint32> rawFilled{0};
    std::mutex rawMutex;                       // guards rawFilled and rawSizes
    std::array<quint32, kRawRingSize> rawSizes{};  // bytes held per raw buffer; 0 = free
    quint64 handle = 0;                        // device-library handle; 0 offline
    quint64 scopeEndpoint = 0;                 // decoded-data endpoint
    quint64 rawEndpoint = 0;                   // raw-data endpoint
    QString name;
    QString connectionType;                    // "virtual" offline
    QString connectionArgument;
    QString serialNumber;
    QString formFactor;                        // first generation only
    int decimation = 1;                        // offline decimation factor
    int recordLengthSamples = 0;               // offline record length
    int preTriggerSamples = 0;                 // last known pre-trigger length
    quint64 channelMask = 0;                   // offline: channels enabled in the raw file
    QString triggerSourceText;                 // source words joined by "|"
    int channelsPerVga = 1;                    // channels sharing one variable-gain amplifier
    int triggerMode = 0;                       // 0 automatic (periodic software triggers), 1 normal
    int deviceIndex = 0;                       // position in the device list, or from the raw file
    int channelCount = 0;
    double samplePeriod = 1.0;                 // seconds per sample
    int adcBits = 14;
    double inputRange = 0.0;
    bool offline = false;                      // made from a raw file: no library calls
    QString familyCode;
    std::unique_ptr<DeviceParameter> recordLengthParam;  // owned
    std::vector<std::unique_ptr<EventBuffer>> eventPool; // the event ring
    std::atomic<bool> poolReleased{true};      // ring released, or the reader has finished
    QVector<float> gainFactors;                // second generation "/ch/%1/par/GainFactor"
    QVector<double> voltsPerCount;
    QVector<double> thresholds;                // ADC counts
    QElapsedTimer runTimer;
    QString statusText = QStringLiteral("Ready");  // status an offline board reports; see OfflineStatus
    QString rawFilePath;                       // raw file of an offline board

    // ---- Non-virtual operations (library failures throw VEXANodraException) -------------------
    void ArmAcquisition();
    void ClearData();
    void Disconnect();
    void DisarmAcquisition();
    // Disarms the board and leaves the events in its memory readable: a run's stop lets its reader
    // drain them before the memory is cleared.
    void DisarmKeepingData();
    void SelectRawEndpoint();
    quint64 GetRawEndpoint();
    quint64 GetScopeEndpoint();
    void AllocRawBuffers();
    void FreeRawBuffers();
    void SendReset();
    void SendSWTrigger();
    // count ring slots of samples per channel; only the channels of arrayChannels get arrays.
    void AllocEventBuffers(quint64 samples, int count, quint64 arrayChannels = EventBuffer::kEveryChannel);
    void FreeEventBuffers();
    int GetDecimationCached();
    QString GetFwType();
    QString GetFamilyCode();
    QString GetModelName();
    QString GetSerialNumber();
    double GetRecordLengthIncrementNs();
    double GetRecordLengthMaxNs();
    double GetRecordLengthMinNs();
    double GetRecordLengthIncrementSamples();
    double GetRecordLengthMaxSamples();
    double GetRecordLengthMinSamples();
    double ReadRecordLengthNs();
    double ReadRecordLengthSamples();
    // The record length in ns as text (general number format accepted, rounded to whole ns).
    void SetRecordLength(const QString& text);
    double GetADCToVolts(int channel) const;
    qint64 GetADCMaxCount() const;
    double GetFullScaleVolts(int channel) const;
    double GetThresholdIncrement(int channel);
    double GetThresholdMax(int channel);
    double GetThresholdMin(int channel);
    double ReadThreshold(int channel);
    void SetThresholdText(int channel, const QString& text);
    void RefreshGains();

    // Sample period in ns (samplePeriod x 1e9).
    double SamplePeriodNs() const;

    // Offline setters, used by the replay code on a board built offline.
    void SetOfflineDeviceInfo(int index, int serial, int bits, quint32 periodPs, quint16 channels,
                              const QVector<quint32>& dcOffsetCounts, const QVector<quint32>& voltsPerCountNv);
    void SetOfflineGains(const QVector<quint32>& microGains);
    void SetOfflineThresholds(const QVector<qint32>& counts);
    void SetOfflineDecimation(quint32 factor);
    void SetOfflineRecordLength(qint32 samples);
    void SetOfflineChannelMask(quint64 mask);
    void SetOfflineFamilyCode(quint32 code);
    // The channels a run of the board delivers (bit n for channel n): every channel of the board,
    // or for a replayed board those of its file's channel mask (an offline board without a mask
    // delivers every channel).
    quint64 RunChannels() const;
    // Channels 0 to the highest of RunChannels(): channelCount for a board, less for a replayed
    // board whose file holds only its low channels.
    int RunChannelSpan() const;
    // statusText, guarded: the replay reader writes it while the GUI thread reads it.
    QString OfflineStatus() const;
    void SetOfflineStatus(const QString& status);

    // ---- Event ring (one producer, one consumer) --------------------------------------------
    // Producer: waits while the ring is full; returns false when stopRequested() turned true or no
    // ring is allocated. stopRequested is called only when the producer looks at the ring, under
    // ringMutex, so a stop request made before WakeEventProducer is never missed; while slots it
    // saw free at its last look remain unfilled it returns true at once without looking (a stop
    // request is then seen by the producer's own loop).
    // The slot it then fills is its own until PublishEvent; no lock is held while it fills it.
    // With a positive pollMs the wait looks at stopRequested at least that often (a condition no
    // one wakes it for, such as a time limit); it returns false when the ring is still full then.
    // On a full ring it first waits up to kFullRingSpinUs on the CPU for half of it to be freed.
    bool WaitForFreeEventSlot(const std::function<bool()>& stopRequested, int pollMs = 0);
    // Producer: hands the filled slot to the consumer (filledBuffers + 1) and tells the attached
    // arrival notifier, if any.
    void PublishEvent();
    // Consumer: when the ring holds an event, calls consume on eventPool[slot] and then releases
    // the slot; false when the ring is empty. No lock is taken unless the producer waits on the
    // full ring, so the consumer's look and copy never keep the producer waiting. Released slots
    // go back to the producer kEventReleaseBatch at a time, at once while the producer waits, and
    // all of them by the take that leaves the ring empty as far as the consumer knows. A producer
    // waiting on the full ring is woken once the ring has drained to half (it then refills in one
    // go instead of one event per wake).
    bool TakeEvent(int slot, const std::function<void(EventBuffer&)>& consume);
    // Wakes a producer waiting on a full ring (a stop request).
    void WakeEventProducer();
    // Empties the ring's count and wakes a waiting producer (end of a run).
    void ClearEventRing();
    // Events published and not taken yet (exact on the consumer's thread; slots taken and not yet
    // handed back are not counted).
    int FilledEventBuffers();
    // Whether the producer is waiting on the full ring and has not been woken yet.
    bool EventProducerWaiting();
    // Consumer: events it knows to be in the ring without looking at the producer's count.
    int EventsKnownFilled() const;
    // Consumer: from now on every PublishEvent tells notifier (one notifier for all the rings the
    // consumer empties). Detaching acts only on the notifier attached; a producer that was
    // publishing meanwhile may still wake it once, through its own share of it.
    void AttachEventArrivalNotifier(std::shared_ptr<EventArrivalNotifier> notifier);
    void DetachEventArrivalNotifier(const EventArrivalNotifier* notifier);
    // Producer that has finished: wakes the attached notifier, if any, so that the consumer sees
    // the end without waiting for its bound.
    void WakeEventConsumer();

    // ---- Raw ring (one producer, one consumer) ----------------------------------------------
    // Zeroes rawFilled and every rawSizes entry.
    void ResetRawRing();
    // Producer: waits at most timeoutMs while all six buffers are full, the first kFullRingSpinUs
    // of it on the CPU; true when a slot is free.
    bool WaitForFreeRawSlot(unsigned long timeoutMs);
    // Producer: publishes size bytes read into rawBuffers[slot]. A size of 0 publishes nothing and
    // leaves the ring unchanged (the slot stays free for the next read); returns whether it published.
    bool PublishRawBlock(int slot, quint32 size);
    // Consumer: waits at most timeoutMs for a filled block, the first kFullRingSpinUs of it on the
    // CPU; returns the next filled slot after lastSlot (ring order), or -1 when none is filled.
    int WaitForRawBlock(int lastSlot, unsigned long timeoutMs);
    // Consumer: frees a written slot (rawSizes[slot] := 0, then rawFilled - 1) and wakes the producer.
    void ReleaseRawBlock(int slot);
    // Wakes both sides of the raw ring (a stop request).
    void WakeRawRing();
    quint32 FilledRawBuffers();

    // ---- Virtual operations, implemented by the generation classes ---------------------------
    virtual quint32 ReadErrorFlags() = 0;
    // Paths with their value texts, in order.
    using PathValues = QVector<QPair<QString, QString>>;
    // Values written to the board, in order: path and value as the configuration keeps it (a record
    // length without the latency pad written with it).
    using WrittenValues = PathValues;
    // The entries of the maps that this board takes, in the order of its maps (global, channels,
    // groups or amplifiers), each map's keys sorted: those of its channels, groups or amplifiers
    // and its family's parameters alone.
    virtual PathValues MapEntriesTaken(const ParameterMap& globalMap, const QVector<ParameterMap>& channelMaps,
                                       const QVector<ParameterMap>& groupMaps) const = 0;

    // One value a configuration gives the board: its path and its value as the configuration keeps
    // it. A value that may fail is one of the board's own settings: its refusal is reported and
    // the values after it are written all the same; any other refusal ends the configuration.
    struct ConfigValue
    {
        QString path;
        QString value;
        bool mayFail = false;
    };
    using ConfigValues = QVector<ConfigValue>;
    // Told of every write: the value given, the text written (a record length with its pad) and
    // the library's result.
    using WriteReport =
        std::function<void(const ConfigValue& given, const QString& written, VEXA_Nodra_ErrorCode result)>;
    // Writes the values in turn, a record length padded as PaddedRecordLength pads it (its pad
    // becomes recordLengthPad), then reads back what depends on them (offsets, gains, record length
    // and pre-trigger). The board must answer first; a refused value that may not fail throws
    // VEXANodraException after it was reported, unless the board has no such parameter at all (a
    // common value of a parameter other families have), which is passed over once reported.
    // Nothing is written to an offline board.
    void ApplyConfiguration(const ConfigValues& values, const WriteReport& report = {});
    // Whether the board has a node at path (a lookup that fails otherwise than with an invalid
    // parameter counts as a node it may have).
    bool HasNode(const QString& path) const;

    // A record-length parameter: its path names RecordLength or RecLen, in any letter case.
    static bool IsRecordLengthPath(const QString& path);
    struct PaddedLength
    {
        QString value;        // the text to write to the board
        int padSamples = 0;   // samples written beyond the stored value
    };
    // The one padding rule of a record length: the stored value plus the trigger latency in the
    // parameter's own unit (samples for /par/RecordLengthS, ns otherwise), rounded up to the
    // increment of the record-length node in that unit. A value that is no number, or a negative
    // one, is written as it stands.
    PaddedLength PaddedRecordLength(const QString& path, const QString& stored) const;
    // The same arithmetic for given figures.
    static PaddedLength PaddedRecordLength(const QString& path, const QString& stored, int latencySamples,
                                           double samplePeriodNs, double incrementNs);
    virtual void ReadAllDCOffsets() = 0;
    virtual double GetDCOffset(int channel) = 0;
    virtual double GetRecordLengthUs() = 0;
    virtual void SetDCOffset(int channel, double percent) = 0;
    virtual void UpdateADCToVolts(int channel) = 0;
    virtual double GetGain(int channel) = 0;
    virtual void SetGain(int channel, double gain) = 0;
    virtual int GetThreshold(int channel) = 0;
    virtual void SetThreshold(int channel, int counts) = 0;
    // A new binding of the channel's threshold node, owned by the caller.
    virtual std::unique_ptr<DeviceParameter> ThresholdParam(int channel) = 0;
    virtual void SetStartSource(const QString& source) = 0;
    virtual QString GetStartSource() = 0;
    virtual void SetStartDelay(quint32 delay) = 0;
    virtual void SetTrgOutMode(const QString& mode) = 0;
    virtual QString GetTrgOutMode() = 0;
    virtual QString GetClockSource() = 0;
    virtual void SetClockSource(const QString& source) = 0;
    virtual QString GetAcqTriggerSource() = 0;
    virtual void SetAcqTriggerSource(const QString& source) = 0;
    virtual int TriggerSourceMask() = 0;
    virtual void SetSelfTriggerMask(const QString& mask) = 0;
    virtual QString GetSelfTriggerMask() = 0;
    virtual void SetDecimation(quint32 factor) = 0;
    virtual int GetDecimation() = 0;
    virtual void StartAcquisition() = 0;
    virtual void StopAcquisition() = 0;
    // StopAcquisition without clearing the board's memory.
    virtual void StopKeepingData();
    virtual QString GetAcquisitionStatus() = 0;
    virtual void SetDataFormat(const QString& format) = 0;
    virtual QString GetFwRelease() = 0;
    virtual QString GetFormFactor() = 0;
    virtual bool IsChannelEnabled(int channel) = 0;
    virtual QString ErrorFlagsText(quint32 flags) = 0;
    // preTriggerSamples := samples (the same on both generations).
    virtual void SetPreTriggerSamplesCached(int samples);
    virtual void SetTriggerSourceMask(int bits) = 0;
    virtual double GetPreTriggerNs() = 0;
    virtual double GetPreTriggerSamples() = 0;
    virtual double GetPreTriggerMinNs() = 0;
    virtual double GetPreTriggerMaxNs() = 0;
    virtual double GetPreTriggerIncrementNs() = 0;
    virtual double GetPreTriggerMinSamples() = 0;
    virtual double GetPreTriggerMaxSamples() = 0;
    virtual double GetPreTriggerIncrementSamples() = 0;
    virtual void SetSelectWave(const QString& wave) = 0;
    virtual QString GetSelectWave() = 0;
    virtual void SetGPIOMode(const QString& mode) = 0;
    virtual QString GetGPIOMode() = 0;
    virtual QString GetSFPLinkProtocol() = 0;
    virtual void SetTriggerThrMode(const QString& mode) = 0;
    virtual void SetPreTrigger(const QString& text) = 0;
    virtual QString GetTrgOutMask() = 0;
    virtual void Reboot() = 0;
    virtual void SetSyncOutMode(const QString& mode) = 0;
    virtual QString GetClockOutFP() = 0;
    virtual void SetClockOutFP(const QString& enable) = 0;
    // Does nothing on both generations.
    virtual void ReservedSetter(const QString& value);
    virtual QString GetVetoSource() = 0;
    virtual void SetIOLevel(const QString& level) = 0;
    virtual QString GetIOLevel() = 0;
    virtual void SetStartMode(const QString& mode, quint32 delay) = 0;
    virtual bool IsRawEventHeader(quint64 word) const = 0;
    virtual bool IsRawEventTrailer(quint64 word) const = 0;
    // Bit n set when IsChannelEnabled(n), n < channelCount (the same on both generations).
    virtual quint64 EnabledChannelMask();
    virtual double GetRecordLengthNs() = 0;
    virtual void ReadDeviceInfo() = 0;
    // Creates recordLengthParam and the generation's pre-trigger binding; returns the latter,
    // which the device keeps owning.
    virtual DeviceParameter* CreateWindowParams() = 0;

protected:
    // Before a configuration is written: throws when the board does not answer (or cannot be
    // configured at all).
    virtual void PrepareConfiguration() = 0;
    // After it was written: the caches that depend on the values written are read again.
    virtual void RefreshAfterConfiguration() = 0;
    // The message of a refused configuration value that ends the configuration.
    virtual QString ConfigurationWriteError(const QString& path) const = 0;

    // Library helpers for the generation classes: each throws VEXANodraException(prefix + name,
    // result) right after a failing call.
    [[noreturn]] void ThrowError(const QString& prefix, VEXA_Nodra_ErrorCode code) const;
    QString ReadText(const QString& path, const QString& prefix);
    void WriteText(const QString& path, const QString& value, const QString& prefix);
    void RunCommand(const QString& path, const QString& prefix);
    quint64 FindNode(const QString& path, const QString& prefix);

private:
    // Threshold binding of a channel for the limit getters (ThresholdParam, caller-owned).
    double ThresholdLimit(int channel, double DeviceParameter::*limit, double offlineValue);
    bool FirmwareUsesUdp();
    QString RawEndpointPath();

    // Each side's own counts sit on a cache line of their own, so that one side's per-event writes
    // do not slow the other side's reads.
    // Producer's count of slots it saw free and has not filled yet; reset when the ring changes.
    alignas(kCacheLine) std::atomic<int> knownFreeEventSlots{0};
    // Consumer's count of events it saw filled and has not taken yet, and of the slots it took and
    // has not handed back yet; reset with the ring (by the consumer, or while no consumer runs).
    alignas(kCacheLine) std::atomic<int> knownFilledEventSlots{0};
    std::atomic<int> unreleasedEventSlots{0};
    // Set by the producer before it looks at a full ring (under ringMutex), cleared by the consumer
    // that wakes it or by the producer itself.
    alignas(kCacheLine) std::atomic<bool> eventProducerWaiting{false};
    void WakeWaitingProducer();
    // Producer on a full ring whose consumer is busy: waits a few microseconds for half of the
    // ring to be freed before it goes to sleep; true when it was.
    bool AwaitHalfFreeRingBriefly();
    // Consumer: hands the slots it took back to the producer; returns the events left in the ring.
    int ReleaseTakenEventSlots(int taken);
    std::shared_ptr<EventArrivalNotifier> arrivalNotifier;  // under ringMutex
    std::condition_variable rawNotFull;   // the raw producer waits on it while six buffers are filled
    std::condition_variable rawNotEmpty;  // the raw consumer waits on it while no buffer is filled
    mutable std::mutex statusMutex;       // guards statusText
};
