// The VST3 face of the plug-in layer on Linux: `GetPluginFactory`,
// `ModuleEntry`/`ModuleExit`, the factory with its one audio module class,
// and per instance one object that is component, audio processor and edit
// controller at once, with the MIDI controller mapping and the X11 plug-in
// view driven by the host's run loop.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/plugin/abi/vst3.h"
#include "platform/plugin/instance.h"
#include "platform/plugin/midi.h"
#include "platform/plugin/threads.h"

namespace tramsel::platform::plugin {
namespace {

using namespace vst3;

// Never destroyed: its thread is stopped by the library's exit (threads.h),
// which may come after the static destructors have begun.
BackgroundWorker& vst3_worker() {
  static BackgroundWorker& worker = *new BackgroundWorker;
  return worker;
}

// The hidden parameters through which hosts deliver MIDI controllers, channel
// pressure and pitch bend: 16 channels of 130 numbers.
constexpr ParamID kMidiParamBase = 0x7F000000u;
constexpr ParamID kMidiParamCount = 16 * kCountCtrlNumber;

bool is_midi_param(ParamID id) { return id >= kMidiParamBase && id < kMidiParamBase + kMidiParamCount; }

void copy_ascii(char* out, std::size_t size, const std::string& text) {
  std::size_t n = std::min(size - 1, text.size());
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// UTF-8 to UTF-16, cut to `size` units with the terminating zero.
void copy_utf16(char16_t* out, std::size_t size, std::string_view text) {
  std::size_t o = 0;
  for (std::size_t i = 0; i < text.size() && o + 1 < size;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) cp = c;
    else if ((c >> 5) == 6 && i + 1 < text.size()) cp = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F), len = 2;
    else if ((c >> 4) == 14 && i + 2 < text.size())
      cp = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F), len = 3;
    else if ((c >> 3) == 30 && i + 3 < text.size())
      cp = ((c & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) | (text[i + 3] & 0x3F), len = 4;
    i += len;
    if (cp >= 0x10000) {
      if (o + 2 >= size) break;
      cp -= 0x10000;
      out[o++] = char16_t(0xD800 + (cp >> 10));
      out[o++] = char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out[o++] = char16_t(cp);
    }
  }
  out[o] = 0;
}

std::string from_utf16(const char16_t* text, std::size_t max) {
  std::string out;
  for (std::size_t i = 0; i < max && text[i]; ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < max && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (cp < 0x80) out.push_back(char(cp));
    else if (cp < 0x800) out += {char(0xC0 | (cp >> 6)), char(0x80 | (cp & 0x3F))};
    else if (cp < 0x10000) out += {char(0xE0 | (cp >> 12)), char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
    else
      out += {char(0xF0 | (cp >> 18)), char(0x80 | ((cp >> 12) & 0x3F)), char(0x80 | ((cp >> 6) & 0x3F)),
              char(0x80 | (cp & 0x3F))};
  }
  return out;
}

const Identity& identity() { return tramsel_plugin_product().identity; }

bool is_our_class(const char* cid) {
  return cid && std::memcmp(cid, identity().vst3_class_id.data(), 16) == 0;
}

// A small reference-counted object for the handlers handed to the host's run loop.
template <class Interface, const Iid& kIid>
class Handler : public Interface {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (iid_equal(iid, kFUnknownIid) || iid_equal(iid, kIid)) {
      addRef();
      *obj = static_cast<Interface*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return ++refs_; }
  uint32 release() override {
    uint32 r = --refs_;
    if (r == 0) delete this;
    return r;
  }

 protected:
  virtual ~Handler() = default;

 private:
  std::atomic<uint32> refs_{1};
};

class FdHandler final : public Handler<IEventHandler, kIEventHandlerIid> {
 public:
  explicit FdHandler(std::function<void()> fn) : fn_(std::move(fn)) {}
  void onFDIsSet(FileDescriptor) override {
    if (fn_) fn_();
  }

 private:
  std::function<void()> fn_;
};

class TimerHandler final : public Handler<ITimerHandler, kITimerHandlerIid> {
 public:
  explicit TimerHandler(std::function<void()> fn) : fn_(std::move(fn)) {}
  void onTimer() override {
    if (fn_) fn_();
  }

 private:
  std::function<void()> fn_;
};

class Vst3Plugin;

// The editor's window inside the host's.
class Vst3View final : public IPlugView, public IPlugViewContentScaleSupport, public EditorHost, public RunLoop {
 public:
  explicit Vst3View(Vst3Plugin& owner);

  tresult queryInterface(const TUID iid, void** obj) override {
    if (iid_equal(iid, kFUnknownIid) || iid_equal(iid, kIPlugViewIid)) {
      *obj = static_cast<IPlugView*>(this);
    } else if (iid_equal(iid, kIPlugViewContentScaleSupportIid)) {
      *obj = static_cast<IPlugViewContentScaleSupport*>(this);
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  uint32 addRef() override { return ++refs_; }
  uint32 release() override {
    uint32 r = --refs_;
    if (r == 0) delete this;
    return r;
  }

  tresult isPlatformTypeSupported(FIDString type) override {
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
  }
  tresult attached(void* parent, FIDString type) override;
  tresult removed() override {
    handle_.reset();
    return kResultOk;
  }
  tresult onWheel(float) override { return kResultFalse; }
  tresult onKeyDown(char16, int16, int16) override { return kResultFalse; }
  tresult onKeyUp(char16, int16, int16) override { return kResultFalse; }
  tresult getSize(ViewRect* size) override;
  tresult onSize(ViewRect* size) override;
  tresult onFocus(TBool) override { return kResultOk; }
  tresult setFrame(IPlugFrame* frame) override {
    if (run_loop_) {
      run_loop_->release();
      run_loop_ = nullptr;
    }
    frame_ = frame;
    if (frame) {
      void* loop = nullptr;
      if (frame->queryInterface(kIRunLoopIid.data(), &loop) == kResultOk && loop) run_loop_ = static_cast<IRunLoop*>(loop);
    }
    return kResultOk;
  }
  tresult canResize() override;
  tresult checkSizeConstraint(ViewRect* rect) override;
  tresult setContentScaleFactor(float factor) override;

  // EditorHost
  RunLoop& run_loop() override { return *this; }
  bool request_resize(Size s) override {
    if (!frame_) return false;
    ViewRect r{0, 0, int32(s.width), int32(s.height)};
    return frame_->resizeView(this, &r) == kResultOk;
  }
  void begin_edit(const Param& p) override;
  void perform_edit(const Param& p, double normalized) override;
  void end_edit(const Param& p) override;

  // RunLoop
  std::shared_ptr<void> watch_fd(int fd, std::function<void()> on_ready) override {
    if (!run_loop_) return nullptr;
    auto* h = new FdHandler(std::move(on_ready));
    if (run_loop_->registerEventHandler(h, fd) != kResultOk) {
      h->release();
      return nullptr;
    }
    IRunLoop* loop = run_loop_;
    loop->addRef();
    return registration([loop, h]() {
      loop->unregisterEventHandler(h);
      h->release();
      loop->release();
    });
  }
  std::shared_ptr<void> every(std::uint32_t ms, std::function<void()> on_tick) override {
    if (!run_loop_) return nullptr;
    auto* h = new TimerHandler(std::move(on_tick));
    if (run_loop_->registerTimer(h, ms) != kResultOk) {
      h->release();
      return nullptr;
    }
    IRunLoop* loop = run_loop_;
    loop->addRef();
    return registration([loop, h]() {
      loop->unregisterTimer(h);
      h->release();
      loop->release();
    });
  }

 private:
  ~Vst3View() override;

  Vst3Plugin& owner_;
  std::atomic<uint32> refs_{1};
  IPlugFrame* frame_ = nullptr;
  IRunLoop* run_loop_ = nullptr;
  std::shared_ptr<void> handle_;
};

// The component and the controller each keep a state of their own under the
// same function names; these two layers tell them apart.
class ComponentSide : public IComponent {
 public:
  tresult setState(IBStream* s) final { return component_set_state(s); }
  tresult getState(IBStream* s) final { return component_get_state(s); }
  virtual tresult component_set_state(IBStream* s) = 0;
  virtual tresult component_get_state(IBStream* s) = 0;
};

class ControllerSide : public IEditController {
 public:
  tresult setState(IBStream* s) final { return controller_set_state(s); }
  tresult getState(IBStream* s) final { return controller_get_state(s); }
  virtual tresult controller_set_state(IBStream* s) = 0;
  virtual tresult controller_get_state(IBStream* s) = 0;
};

class Vst3Plugin final : public ComponentSide,
                         public IAudioProcessor,
                         public ControllerSide,
                         public IMidiMapping,
                         public IProcessContextRequirements {
 public:
  Vst3Plugin() : instance_(std::make_unique<Instance>(tramsel_plugin_product(), vst3_worker())) {
    events_.reserve(Instance::kMaxEvents);
    changes_.reserve(Instance::kMaxEvents);
    setup_.sampleRate = 48000;
    setup_.maxSamplesPerBlock = 4096;
    reported_latency_ = instance_->latency();
  }

  Instance& instance() { return *instance_; }
  IComponentHandler* handler() { return handler_; }

  // ---- FUnknown
  tresult queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    if (iid_equal(iid, kFUnknownIid) || iid_equal(iid, kIPluginBaseIid) || iid_equal(iid, kIComponentIid))
      *obj = static_cast<IComponent*>(this);
    else if (iid_equal(iid, kIAudioProcessorIid))
      *obj = static_cast<IAudioProcessor*>(this);
    else if (iid_equal(iid, kIEditControllerIid))
      *obj = static_cast<IEditController*>(this);
    else if (iid_equal(iid, kIMidiMappingIid) && instance_->product().layout.note_input)
      *obj = static_cast<IMidiMapping*>(this);
    else if (iid_equal(iid, kIProcessContextRequirementsIid))
      *obj = static_cast<IProcessContextRequirements*>(this);
    else {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  uint32 addRef() override { return ++refs_; }
  uint32 release() override {
    uint32 r = --refs_;
    if (r == 0) delete this;
    return r;
  }

  // ---- IPluginBase
  tresult initialize(FUnknown* context) override {
    (void)context;
    return kResultOk;
  }
  tresult terminate() override {
    if (handler_) {
      handler_->release();
      handler_ = nullptr;
    }
    return kResultOk;
  }

  // ---- IComponent
  tresult getControllerClassId(TUID cid) override {
    // The component is its own controller.
    if (cid) std::memset(cid, 0, 16);
    return kResultFalse;
  }
  tresult setIoMode(IoMode) override { return kResultOk; }
  int32 getBusCount(MediaType type, BusDirection dir) override {
    const Layout& l = instance_->product().layout;
    if (type == kAudio) return (dir == kInput ? l.audio_inputs : l.audio_outputs) > 0 ? 1 : 0;
    if (type == kEvent) return dir == kInput && l.note_input ? 1 : 0;
    return 0;
  }
  tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override {
    if (index != 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
    const Layout& l = instance_->product().layout;
    bus.mediaType = type;
    bus.direction = dir;
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    if (type == kAudio) {
      bus.channelCount = int32(dir == kInput ? l.audio_inputs : l.audio_outputs);
      copy_utf16(bus.name, 128, dir == kInput ? "Input" : "Output");
    } else {
      bus.channelCount = 16;
      copy_utf16(bus.name, 128, "MIDI In");
    }
    return kResultOk;
  }
  tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
  tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool) override {
    return index == 0 && index < getBusCount(type, dir) ? kResultOk : kInvalidArgument;
  }
  tresult setActive(TBool state) override {
    if (state) {
      BufferConfig config;
      config.sample_rate = float(setup_.sampleRate);
      config.max_block = std::uint32_t(std::max<int32>(setup_.maxSamplesPerBlock, 1));
      config.min_block = 1;
      instance_->activate(config);
      if (instance_->latency() != reported_latency_) {
        reported_latency_ = instance_->latency();
        if (handler_) handler_->restartComponent(IComponentHandler::kLatencyChanged);
      }
    } else {
      instance_->deactivate();
    }
    return kResultOk;
  }
  tresult component_set_state(IBStream* stream) override {
    if (!stream) return kInvalidArgument;
    std::string bytes;
    char buf[65536];
    while (true) {
      int32 got = 0;
      if (stream->read(buf, sizeof buf, &got) != kResultOk) break;
      if (got <= 0) break;
      bytes.append(buf, std::size_t(got));
      if (bytes.size() > Instance::kMaxStateBytes) return kResultFalse;
    }
    return instance_->load_state(bytes) ? kResultOk : kResultFalse;
  }
  tresult component_get_state(IBStream* stream) override {
    if (!stream) return kInvalidArgument;
    std::string bytes = instance_->save_state();
    std::size_t done = 0;
    while (done < bytes.size()) {
      int32 wrote = 0;
      int32 chunk = int32(std::min<std::size_t>(bytes.size() - done, 1u << 20));
      if (stream->write(bytes.data() + done, chunk, &wrote) != kResultOk || wrote <= 0) return kResultFalse;
      done += std::size_t(wrote);
    }
    return kResultOk;
  }

  // ---- IAudioProcessor
  tresult setBusArrangements(SpeakerArrangement* inputs, int32 num_ins, SpeakerArrangement* outputs,
                             int32 num_outs) override {
    const Layout& l = instance_->product().layout;
    auto wanted = [](std::uint32_t channels) { return channels == 2 ? kArrStereo : channels == 1 ? kArrMono : kArrEmpty; };
    if (num_ins != getBusCount(kAudio, kInput) || num_outs != getBusCount(kAudio, kOutput)) return kResultFalse;
    if (num_ins == 1 && (!inputs || inputs[0] != wanted(l.audio_inputs))) return kResultFalse;
    if (num_outs == 1 && (!outputs || outputs[0] != wanted(l.audio_outputs))) return kResultFalse;
    return kResultTrue;
  }
  tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override {
    if (index != 0 || index >= getBusCount(kAudio, dir)) return kInvalidArgument;
    std::uint32_t ch = dir == kInput ? instance_->product().layout.audio_inputs : instance_->product().layout.audio_outputs;
    arr = ch == 2 ? kArrStereo : ch == 1 ? kArrMono : kArrEmpty;
    return kResultOk;
  }
  tresult canProcessSampleSize(int32 size) override { return size == kSample32 ? kResultTrue : kResultFalse; }
  uint32 getLatencySamples() override { return instance_->latency(); }
  tresult setupProcessing(ProcessSetup& setup) override {
    if (setup.symbolicSampleSize != kSample32) return kResultFalse;
    setup_ = setup;
    instance_->set_offline(setup.processMode == kOffline);
    return kResultOk;
  }
  tresult setProcessing(TBool state) override {
    if (state) instance_->reset();
    return kResultOk;
  }
  tresult process(ProcessData& data) override;
  uint32 getTailSamples() override { return 0; }

  // ---- IProcessContextRequirements
  uint32 getProcessContextRequirements() override {
    return kNeedTempo | kNeedTransportState | kNeedProjectTimeMusic;
  }

  // ---- IEditController
  tresult setComponentState(IBStream*) override { return kResultOk; }  // one object: setState already took it
  // The controller keeps nothing of its own: every value lives in the component's state.
  tresult controller_set_state(IBStream*) override { return kResultOk; }
  tresult controller_get_state(IBStream*) override { return kResultOk; }
  int32 getParameterCount() override { return int32(instance_->params().size()); }
  tresult getParameterInfo(int32 index, ParameterInfo& info) override {
    if (index < 0 || std::size_t(index) >= instance_->params().size()) return kInvalidArgument;
    const Param& p = *instance_->params()[std::size_t(index)];
    std::memset(&info, 0, sizeof info);
    info.id = instance_->host_id(std::size_t(index));
    copy_utf16(info.title, 128, p.spec().name);
    copy_utf16(info.shortTitle, 128, p.spec().name);
    std::string_view unit = p.spec().unit;
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    copy_utf16(info.units, 128, unit);
    info.stepCount = int32(p.step_count());
    info.defaultNormalizedValue = p.default_normalized();
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kCanAutomate;
    return kResultOk;
  }
  tresult getParamStringByValue(ParamID id, ParamValue normalized, String128 string) override {
    const Param* p = param(id);
    if (!p || !string) return kInvalidArgument;
    copy_utf16(string, 128, p->text(p->to_plain(normalized)));
    return kResultOk;
  }
  tresult getParamValueByString(ParamID id, TChar* string, ParamValue& normalized) override {
    const Param* p = param(id);
    if (!p || !string) return kInvalidArgument;
    auto v = p->parse(from_utf16(string, 128));
    if (!v) return kResultFalse;
    normalized = p->to_normalized(*v);
    return kResultOk;
  }
  ParamValue normalizedParamToPlain(ParamID id, ParamValue normalized) override {
    const Param* p = param(id);
    return p ? p->to_plain(normalized) : normalized;
  }
  ParamValue plainParamToNormalized(ParamID id, ParamValue plain) override {
    const Param* p = param(id);
    return p ? p->to_normalized(plain) : plain;
  }
  ParamValue getParamNormalized(ParamID id) override {
    if (const Param* p = param(id)) return p->normalized();
    return 0;
  }
  tresult setParamNormalized(ParamID id, ParamValue value) override {
    if (is_midi_param(id)) return kResultOk;
    int i = instance_->index_of(id);
    if (i < 0) return kInvalidArgument;
    instance_->set_param_plain(std::size_t(i), instance_->params()[std::size_t(i)]->to_plain(value));
    if (Editor* e = instance_->editor()) e->params_changed(instance_->params()[std::size_t(i)]);
    return kResultOk;
  }
  tresult setComponentHandler(IComponentHandler* handler) override {
    if (handler == handler_) return kResultOk;
    if (handler_) handler_->release();
    handler_ = handler;
    if (handler_) handler_->addRef();
    return kResultOk;
  }
  IPlugView* createView(FIDString name) override {
    if (!name || std::strcmp(name, kEditorViewType) != 0 || !instance_->editor() || !instance_->editor()->ready())
      return nullptr;
    return new Vst3View(*this);
  }

  // ---- IMidiMapping
  tresult getMidiControllerAssignment(int32 bus, int16 channel, CtrlNumber number, ParamID& id) override {
    if (!instance_->product().layout.note_input || bus != 0 || channel < 0 || channel >= 16 || number < 0 ||
        number >= kCountCtrlNumber)
      return kResultFalse;
    id = kMidiParamBase + ParamID(channel) * kCountCtrlNumber + ParamID(number);
    return kResultTrue;
  }

 private:
  ~Vst3Plugin() {
    if (handler_) handler_->release();
  }

  Param* param(ParamID id) {
    int i = instance_->index_of(id);
    return i < 0 ? nullptr : instance_->params()[std::size_t(i)];
  }

  std::atomic<uint32> refs_{1};
  std::unique_ptr<Instance> instance_;
  IComponentHandler* handler_ = nullptr;
  ProcessSetup setup_{};
  std::uint32_t reported_latency_ = 0;
  std::vector<NoteEvent> events_;
  std::vector<ParamChange> changes_;
};

tresult Vst3Plugin::process(ProcessData& data) {
  if (data.symbolicSampleSize != kSample32) return kResultFalse;
  // Each call says again how it runs.
  instance_->set_offline(data.processMode == kOffline);
  events_.clear();
  changes_.clear();
  std::uint32_t frames = std::uint32_t(std::max<int32>(data.numSamples, 0));
  auto clamp_offset = [&](int32 offset) -> std::uint32_t {
    if (offset < 0 || frames == 0) return 0;
    return std::min(std::uint32_t(offset), frames - 1);
  };
  auto push_event = [&](const NoteEvent& e) {
    if (events_.size() < Instance::kMaxEvents) events_.push_back(e);
  };

  if (IParameterChanges* in = data.inputParameterChanges) {
    int32 queues = in->getParameterCount();
    for (int32 q = 0; q < queues; ++q) {
      IParamValueQueue* queue = in->getParameterData(q);
      if (!queue) continue;
      ParamID id = queue->getParameterId();
      int32 points = queue->getPointCount();
      int index = is_midi_param(id) ? -1 : instance_->index_of(id);
      for (int32 k = 0; k < points; ++k) {
        int32 offset = 0;
        ParamValue value = 0;
        if (queue->getPoint(k, offset, value) != kResultOk || !std::isfinite(value)) continue;
        value = std::clamp(value, 0.0, 1.0);
        if (is_midi_param(id)) {
          std::uint32_t rel = id - kMidiParamBase;
          NoteEvent e;
          e.offset = clamp_offset(offset);
          e.channel = std::uint8_t(rel / kCountCtrlNumber);
          std::uint32_t number = rel % kCountCtrlNumber;
          e.value = float(value);
          if (number == kAfterTouch) e.kind = NoteEvent::Kind::ChannelPressure;
          else if (number == kPitchBend) e.kind = NoteEvent::Kind::PitchBend;
          else e.kind = NoteEvent::Kind::Controller, e.number = std::uint8_t(number);
          push_event(e);
        } else if (index >= 0 && changes_.size() < Instance::kMaxEvents) {
          changes_.push_back({clamp_offset(offset), std::uint32_t(index),
                              instance_->params()[std::size_t(index)]->to_plain(value)});
        }
      }
    }
  }
  if (IEventList* list = data.inputEvents) {
    int32 count = list->getEventCount();
    for (int32 i = 0; i < count; ++i) {
      Event ev{};
      if (list->getEvent(i, ev) != kResultOk || ev.busIndex != 0) continue;
      NoteEvent e;
      e.offset = clamp_offset(ev.sampleOffset);
      if (ev.type == Event::kNoteOnEvent) {
        if (ev.noteOn.pitch < 0 || ev.noteOn.pitch > 127) continue;
        e.channel = std::uint8_t(std::clamp<int16>(ev.noteOn.channel, 0, 15));
        e.number = std::uint8_t(ev.noteOn.pitch);
        float v = std::isfinite(ev.noteOn.velocity) ? std::clamp(ev.noteOn.velocity, 0.0f, 1.0f) : 0.0f;
        e.value = v;
        e.kind = v > 0 ? NoteEvent::Kind::NoteOn : NoteEvent::Kind::NoteOff;
      } else if (ev.type == Event::kNoteOffEvent) {
        if (ev.noteOff.pitch < 0 || ev.noteOff.pitch > 127) continue;
        e.channel = std::uint8_t(std::clamp<int16>(ev.noteOff.channel, 0, 15));
        e.number = std::uint8_t(ev.noteOff.pitch);
        e.kind = NoteEvent::Kind::NoteOff;
      } else if (ev.type == Event::kPolyPressureEvent) {
        if (ev.polyPressure.pitch < 0 || ev.polyPressure.pitch > 127) continue;
        e.channel = std::uint8_t(std::clamp<int16>(ev.polyPressure.channel, 0, 15));
        e.number = std::uint8_t(ev.polyPressure.pitch);
        e.kind = NoteEvent::Kind::PolyPressure;
        e.value = std::isfinite(ev.polyPressure.pressure) ? std::clamp(ev.polyPressure.pressure, 0.0f, 1.0f) : 0.0f;
      } else {
        continue;
      }
      push_event(e);
    }
  }
  sort_by_offset(events_.data(), events_.size());
  sort_by_offset(changes_.data(), changes_.size());

  HostBlock block;
  if (data.numInputs > 0 && data.inputs && instance_->product().layout.audio_inputs) {
    block.buffers.inputs = data.inputs[0].channelBuffers32;
    block.buffers.input_channels = std::uint32_t(std::max<int32>(data.inputs[0].numChannels, 0));
  }
  if (data.numOutputs > 0 && data.outputs && data.outputs[0].channelBuffers32) {
    block.buffers.outputs = data.outputs[0].channelBuffers32;
    block.buffers.output_channels = std::uint32_t(std::max<int32>(data.outputs[0].numChannels, 0));
    data.outputs[0].silenceFlags = 0;
  }
  block.buffers.frames = block.buffers.outputs || frames == 0 ? frames : 0;
  block.events = events_;
  block.changes = changes_;
  if (const vst3::ProcessContext* c = data.processContext) {
    block.transport.playing = (c->state & vst3::ProcessContext::kPlaying) != 0;
    block.transport.tempo_known = (c->state & vst3::ProcessContext::kTempoValid) != 0 && std::isfinite(c->tempo);
    block.transport.tempo = c->tempo;
    if (c->state & vst3::ProcessContext::kProjectTimeMusicValid) {
      block.transport.position_known = std::isfinite(c->projectTimeMusic);
      block.transport.position_beats = c->projectTimeMusic;
    } else if (block.transport.tempo_known && c->sampleRate > 0) {
      block.transport.position_known = true;
      block.transport.position_beats = double(c->projectTimeSamples) / c->sampleRate / 60.0 * c->tempo;
    }
  }
  instance_->process(block);
  return kResultOk;
}

// ---- the view ------------------------------------------------------------------

Vst3View::Vst3View(Vst3Plugin& owner) : owner_(owner) { static_cast<IComponent&>(owner_).addRef(); }

Vst3View::~Vst3View() {
  handle_.reset();
  if (run_loop_) run_loop_->release();
  static_cast<IComponent&>(owner_).release();
}

tresult Vst3View::attached(void* parent, FIDString type) {
  if (isPlatformTypeSupported(type) != kResultTrue || !parent) return kResultFalse;
  Editor* e = owner_.instance().editor();
  if (!e) return kResultFalse;
  handle_.reset();
  ParentWindow window;
  window.kind = ParentWindow::Kind::X11;
  window.x11 = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(parent));
  handle_ = e->open(window, *this);
  return kResultOk;
}

tresult Vst3View::getSize(ViewRect* size) {
  Editor* e = owner_.instance().editor();
  if (!size || !e) return kInvalidArgument;
  Size s = e->size();
  *size = ViewRect{0, 0, int32(std::min<std::uint32_t>(s.width, 0x7FFFFFFF)), int32(std::min<std::uint32_t>(s.height, 0x7FFFFFFF))};
  return kResultOk;
}

tresult Vst3View::onSize(ViewRect* r) {
  Editor* e = owner_.instance().editor();
  if (!r || !e) return kInvalidArgument;
  int32 w = r->width(), h = r->height();
  if (w > 0 && h > 0 && e->can_resize())
    return e->set_size({std::uint32_t(std::max(w, 1)), std::uint32_t(std::max(h, 1))}) ? kResultOk : kResultFalse;
  Size now = e->size();
  return int64(now.width) == w && int64(now.height) == h ? kResultOk : kResultFalse;
}

tresult Vst3View::canResize() {
  Editor* e = owner_.instance().editor();
  return e && e->can_resize() ? kResultTrue : kResultFalse;
}

tresult Vst3View::checkSizeConstraint(ViewRect* r) {
  Editor* e = owner_.instance().editor();
  if (!r || !e) return kInvalidArgument;
  Size s = e->adjust_size({std::uint32_t(std::max(r->width(), 1)), std::uint32_t(std::max(r->height(), 1))});
  r->right = r->left + int32(std::min<std::uint32_t>(s.width, 0x7FFFFFFF));
  r->bottom = r->top + int32(std::min<std::uint32_t>(s.height, 0x7FFFFFFF));
  return kResultTrue;
}

tresult Vst3View::setContentScaleFactor(float factor) {
  Editor* e = owner_.instance().editor();
  return e && e->set_scale(factor) ? kResultTrue : kResultFalse;
}

ParamID id_of(Instance& inst, const Param& p) {
  for (std::size_t i = 0; i < inst.params().size(); ++i)
    if (inst.params()[i] == &p) return inst.host_id(i);
  return 0xFFFFFFFFu;
}

void Vst3View::begin_edit(const Param& p) {
  if (IComponentHandler* h = owner_.handler()) h->beginEdit(id_of(owner_.instance(), p));
}

void Vst3View::perform_edit(const Param& p, double normalized) {
  const_cast<Param&>(p).set_normalized(normalized);
  if (IComponentHandler* h = owner_.handler()) h->performEdit(id_of(owner_.instance(), p), p.normalized());
}

void Vst3View::end_edit(const Param& p) {
  if (IComponentHandler* h = owner_.handler()) h->endEdit(id_of(owner_.instance(), p));
}

// ---- the factory -----------------------------------------------------------------

class Factory final : public IPluginFactory3 {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (iid_equal(iid, kFUnknownIid) || iid_equal(iid, kIPluginFactoryIid) || iid_equal(iid, kIPluginFactory2Iid) ||
        iid_equal(iid, kIPluginFactory3Iid)) {
      addRef();
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // The factory lives as long as the library; the count is kept for hosts that look.
  uint32 addRef() override { return ++refs_; }
  uint32 release() override { return refs_ > 0 ? --refs_ : 0; }

  tresult getFactoryInfo(PFactoryInfo* info) override {
    if (!info) return kInvalidArgument;
    std::memset(info, 0, sizeof *info);
    copy_ascii(info->vendor, kNameSize, identity().vendor);
    copy_ascii(info->url, kURLSize, identity().url);
    copy_ascii(info->email, kEmailSize, identity().email);
    info->flags = PFactoryInfo::kUnicode;
    return kResultOk;
  }
  int32 countClasses() override { return 1; }
  tresult getClassInfo(int32 index, PClassInfo* info) override {
    if (index != 0 || !info) return kInvalidArgument;
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->cid, identity().vst3_class_id.data(), 16);
    info->cardinality = kManyInstances;
    copy_ascii(info->category, kCategorySize, kVstAudioEffectClass);
    copy_ascii(info->name, kNameSize, identity().name);
    return kResultOk;
  }
  tresult getClassInfo2(int32 index, PClassInfo2* info) override {
    if (index != 0 || !info) return kInvalidArgument;
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->cid, identity().vst3_class_id.data(), 16);
    info->cardinality = kManyInstances;
    copy_ascii(info->category, kCategorySize, kVstAudioEffectClass);
    copy_ascii(info->name, kNameSize, identity().name);
    info->classFlags = 0;
    copy_ascii(info->subCategories, kSubCategoriesSize, identity().vst3_subcategories);
    copy_ascii(info->vendor, kVendorSize, identity().vendor);
    copy_ascii(info->version, kVersionSize, identity().version);
    copy_ascii(info->sdkVersion, kVersionSize, kVstVersionString);
    return kResultOk;
  }
  tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override {
    if (index != 0 || !info) return kInvalidArgument;
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->cid, identity().vst3_class_id.data(), 16);
    info->cardinality = kManyInstances;
    copy_ascii(info->category, kCategorySize, kVstAudioEffectClass);
    copy_utf16(info->name, kNameSize, identity().name);
    info->classFlags = 0;
    copy_ascii(info->subCategories, kSubCategoriesSize, identity().vst3_subcategories);
    copy_utf16(info->vendor, kVendorSize, identity().vendor);
    copy_utf16(info->version, kVersionSize, identity().version);
    copy_utf16(info->sdkVersion, kVersionSize, kVstVersionString);
    return kResultOk;
  }
  tresult createInstance(FIDString cid, FIDString iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!is_our_class(cid) || !iid) return kNoInterface;
    auto* plugin = new Vst3Plugin;
    tresult r = static_cast<IComponent*>(plugin)->queryInterface(iid, obj);
    static_cast<IComponent*>(plugin)->release();
    return r;
  }
  tresult setHostContext(FUnknown*) override { return kResultOk; }

 private:
  std::atomic<uint32> refs_{0};
};

Factory& factory() {
  static Factory f;
  return f;
}

}  // namespace
}  // namespace tramsel::platform::plugin

#define TRAMSEL_EXPORT extern "C" __attribute__((visibility("default")))

TRAMSEL_EXPORT tramsel::platform::plugin::vst3::IPluginFactory* GetPluginFactory() {
  auto& f = tramsel::platform::plugin::factory();
  f.addRef();
  return &f;
}

// Linux hosts call these around the module's life: nothing to set up, and
// at the end no thread of ours may outlive the module, even one of an
// instance the host never released.
TRAMSEL_EXPORT bool ModuleEntry(void*) { return true; }
TRAMSEL_EXPORT bool ModuleExit() {
  tramsel::platform::plugin::stop_library_threads();
  return true;
}
TRAMSEL_EXPORT bool InitDll() { return true; }
TRAMSEL_EXPORT bool ExitDll() { return ModuleExit(); }
