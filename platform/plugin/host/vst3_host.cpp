// The offline host's VST3 side: loads a "Name.vst3" bundle's Linux module,
// calls `ModuleEntry` and `GetPluginFactory`, creates the audio module class
// (component and controller, one object or two), and turns blocks, MIDI
// (notes as events, controllers through the MIDI mapping), parameter
// changes, state streams and the plug-in view into the interface's calls.
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/plugin/abi/vst3.h"
#include "platform/plugin/host/host_internal.h"

namespace tramsel::platform::plugin::host {
namespace {

using namespace vst3;

// Objects the host hands out live on the stack or in the host object; their
// reference counts are kept only to satisfy the interface.
template <class... Interfaces>
class Local : public Interfaces... {
 public:
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
};

std::string ascii(const char* s, std::size_t n) { return std::string(s, strnlen(s, n)); }

std::string utf16_ascii(const char16_t* s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n && s[i]; ++i) out.push_back(s[i] < 0x80 ? char(s[i]) : '?');
  return out;
}

std::string hex(const char* id) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    unsigned char c = static_cast<unsigned char>(id[i]);
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

class MemoryStream final : public Local<IBStream> {
 public:
  explicit MemoryStream(std::string data = {}) : data_(std::move(data)) {}
  tresult queryInterface(const TUID iid, void** obj) override {
    if (iid_equal(iid, kFUnknownIid) || iid_equal(iid, kIBStreamIid)) {
      *obj = static_cast<IBStream*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult read(void* buffer, int32 n, int32* got) override {
    std::size_t k = std::min<std::size_t>(std::max(n, 0), data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, k);
    pos_ += k;
    if (got) *got = int32(k);
    return kResultOk;
  }
  tresult write(void* buffer, int32 n, int32* wrote) override {
    if (n < 0) return kInvalidArgument;
    if (pos_ + std::size_t(n) > data_.size()) data_.resize(pos_ + std::size_t(n));
    std::memcpy(data_.data() + pos_, buffer, std::size_t(n));
    pos_ += std::size_t(n);
    if (wrote) *wrote = n;
    return kResultOk;
  }
  tresult seek(int64 pos, int32 mode, int64* result) override {
    int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? int64(pos_) : int64(data_.size());
    int64 to = base + pos;
    if (to < 0) return kInvalidArgument;
    pos_ = std::size_t(to);
    if (pos_ > data_.size()) data_.resize(pos_);
    if (result) *result = to;
    return kResultOk;
  }
  tresult tell(int64* pos) override {
    if (pos) *pos = int64(pos_);
    return kResultOk;
  }
  const std::string& data() const { return data_; }
  void rewind() { pos_ = 0; }

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

class ValueQueue final : public Local<IParamValueQueue> {
 public:
  explicit ValueQueue(ParamID id) : id_(id) {}
  tresult queryInterface(const TUID iid, void** obj) override {
    if (iid_equal(iid, kFUnknownIid) || iid_equal(iid, kIParamValueQueueIid)) {
      *obj = static_cast<IParamValueQueue*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  ParamID getParameterId() override { return id_; }
  int32 getPointCount() override { return int32(points_.size()); }
  tresult getPoint(int32 i, int32& offset, ParamValue& value) override {
    if (i < 0 || std::size_t(i) >= points_.size()) return kInvalidArgument;
    offset = points_[std::size_t(i)].first;
    value = points_[std::size_t(i)].second;
    return kResultOk;
  }
  tresult addPoint(int32 offset, ParamValue value, int32& index) override {
    index = int32(points_.size());
    points_.emplace_back(offset, value);
    return kResultOk;
  }

 private:
  ParamID id_;
  std::vector<std::pair<int32, ParamValue>> points_;
};

class ParamChanges final : public Local<IParameterChanges> {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (iid_equal(iid, kFUnknownIid) || iid_equal(iid, kIParameterChangesIid)) {
      *obj = static_cast<IParameterChanges*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  int32 getParameterCount() override { return int32(queues_.size()); }
  IParamValueQueue* getParameterData(int32 i) override {
    return i >= 0 && std::size_t(i) < queues_.size() ? queues_[std::size_t(i)].get() : nullptr;
  }
  IParamValueQueue* addParameterData(const ParamID& id, int32& index) override {
    for (std::size_t i = 0; i < queues_.size(); ++i)
      if (queues_[i]->getParameterId() == id) {
        index = int32(i);
        return queues_[i].get();
      }
    index = int32(queues_.size());
    queues_.push_back(std::make_unique<ValueQueue>(id));
    return queues_.back().get();
  }
  void clear() { queues_.clear(); }

 private:
  std::vector<std::unique_ptr<ValueQueue>> queues_;
};

class EventList final : public Local<IEventList> {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (iid_equal(iid, kFUnknownIid) || iid_equal(iid, kIEventListIid)) {
      *obj = static_cast<IEventList*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  int32 getEventCount() override { return int32(events_.size()); }
  tresult getEvent(int32 i, Event& e) override {
    if (i < 0 || std::size_t(i) >= events_.size()) return kInvalidArgument;
    e = events_[std::size_t(i)];
    return kResultOk;
  }
  tresult addEvent(Event& e) override {
    events_.push_back(e);
    return kResultOk;
  }
  void clear() { events_.clear(); }

 private:
  std::vector<Event> events_;
};

class HostApplication final : public Local<IHostApplication> {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (iid_equal(iid, kFUnknownIid) || iid_equal(iid, kIHostApplicationIid)) {
      *obj = static_cast<IHostApplication*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult getName(String128 name) override {
    const char* n = "Tramsel render";
    for (int i = 0; i < 128; ++i) {
      name[i] = char16_t(n[i]);
      if (!n[i]) break;
    }
    return kResultOk;
  }
  tresult createInstance(TUID, TUID, void** obj) override {
    *obj = nullptr;
    return kResultFalse;
  }
};

class ComponentHandler final : public Local<IComponentHandler> {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (iid_equal(iid, kFUnknownIid) || iid_equal(iid, kIComponentHandlerIid)) {
      *obj = static_cast<IComponentHandler*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult beginEdit(ParamID) override { return kResultOk; }
  tresult performEdit(ParamID, ParamValue) override { return kResultOk; }
  tresult endEdit(ParamID) override { return kResultOk; }
  tresult restartComponent(int32) override { return kResultOk; }
};

// The view's frame, with the run loop through which the editor is driven.
class Frame final : public Local<IPlugFrame, IRunLoop> {
 public:
  explicit Frame(HostRunLoop& loop) : loop_(loop) {}
  tresult queryInterface(const TUID iid, void** obj) override {
    if (iid_equal(iid, kFUnknownIid) || iid_equal(iid, kIPlugFrameIid)) {
      *obj = static_cast<IPlugFrame*>(this);
      return kResultOk;
    }
    if (iid_equal(iid, kIRunLoopIid)) {
      *obj = static_cast<IRunLoop*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult resizeView(IPlugView* view, ViewRect* r) override {
    if (view && r) view->onSize(r);
    return kResultOk;
  }
  tresult registerEventHandler(IEventHandler* h, FileDescriptor fd) override {
    if (!h) return kInvalidArgument;
    h->addRef();
    handlers_[h] = loop_.add_fd(fd, [h, fd] { h->onFDIsSet(fd); });
    return kResultOk;
  }
  tresult unregisterEventHandler(IEventHandler* h) override {
    auto it = handlers_.find(h);
    if (it == handlers_.end()) return kInvalidArgument;
    loop_.remove(it->second);
    handlers_.erase(it);
    h->release();
    return kResultOk;
  }
  tresult registerTimer(ITimerHandler* h, TimerInterval ms) override {
    if (!h) return kInvalidArgument;
    h->addRef();
    timers_[h] = loop_.add_timer(std::uint32_t(ms), [h] { h->onTimer(); });
    return kResultOk;
  }
  tresult unregisterTimer(ITimerHandler* h) override {
    auto it = timers_.find(h);
    if (it == timers_.end()) return kInvalidArgument;
    loop_.remove(it->second);
    timers_.erase(it);
    h->release();
    return kResultOk;
  }

 private:
  HostRunLoop& loop_;
  std::map<IEventHandler*, std::uint64_t> handlers_;
  std::map<ITimerHandler*, std::uint64_t> timers_;
};

class Vst3Hosted final : public HostedPlugin {
 public:
  Vst3Hosted() : frame_(loop_) {}

  ~Vst3Hosted() override {
    close_editor();
    if (processor_ && active_) {
      processor_->setProcessing(0);
      component_->setActive(0);
    }
    if (controller_ && controller_ != own_controller_) {
      controller_->terminate();
      controller_->release();
    }
    if (own_controller_) own_controller_->release();
    if (processor_) processor_->release();
    if (component_) {
      component_->terminate();
      component_->release();
    }
    if (factory_) factory_->release();
    if (lib_) {
      if (auto exit = reinterpret_cast<bool (*)()>(dlsym(lib_, "ModuleExit"))) exit();
      dlclose(lib_);
    }
  }

  bool open(const std::string& path, std::string& error) {
    std::string module = path;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::string folder = path;
      while (!folder.empty() && folder.back() == '/') folder.pop_back();
      std::string name = folder.substr(folder.find_last_of('/') + 1);
      if (name.size() > 5 && name.substr(name.size() - 5) == ".vst3") name.resize(name.size() - 5);
      module = folder + "/Contents/x86_64-linux/" + name + ".so";
    }
    lib_ = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib_) return fail(error, std::string("cannot load ") + module + ": " + dlerror());
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(lib_, "ModuleEntry"));
    if (!entry) return fail(error, module + " has no ModuleEntry");
    if (!entry(lib_)) return fail(error, "the module's entry refused to start");
    auto get_factory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(lib_, "GetPluginFactory"));
    if (!get_factory) return fail(error, module + " has no GetPluginFactory");
    factory_ = get_factory();
    if (!factory_) return fail(error, "the module gave no factory");

    PFactoryInfo fi{};
    if (factory_->getFactoryInfo(&fi) == kResultOk) {
      info_.factory_vendor = ascii(fi.vendor, kNameSize);
      info_.factory_url = ascii(fi.url, kURLSize);
      info_.factory_email = ascii(fi.email, kEmailSize);
    }
    void* f2 = nullptr;
    IPluginFactory2* factory2 = nullptr;
    if (factory_->queryInterface(kIPluginFactory2Iid.data(), &f2) == kResultOk) factory2 = static_cast<IPluginFactory2*>(f2);
    int32 classes = factory_->countClasses();
    char cid[16] = {0};
    bool found = false;
    for (int32 i = 0; i < classes && !found; ++i) {
      PClassInfo ci{};
      if (factory_->getClassInfo(i, &ci) != kResultOk) continue;
      if (ascii(ci.category, kCategorySize) != kVstAudioEffectClass) continue;
      std::memcpy(cid, ci.cid, 16);
      info_.category = ascii(ci.category, kCategorySize);
      info_.name = ascii(ci.name, kNameSize);
      if (factory2) {
        PClassInfo2 c2{};
        if (factory2->getClassInfo2(i, &c2) == kResultOk) {
          info_.vendor = ascii(c2.vendor, kVendorSize);
          info_.version = ascii(c2.version, kVersionSize);
          info_.sdk_version = ascii(c2.sdkVersion, kVersionSize);
          std::string subs = ascii(c2.subCategories, kSubCategoriesSize);
          std::size_t start = 0;
          while (start <= subs.size()) {
            std::size_t bar = subs.find('|', start);
            info_.features.push_back(subs.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
            if (bar == std::string::npos) break;
            start = bar + 1;
          }
        }
      }
      found = true;
    }
    if (factory2) factory2->release();
    if (!found) return fail(error, "the module has no audio module class");
    info_.api = "vst3";
    info_.id = hex(cid);

    void* obj = nullptr;
    if (factory_->createInstance(cid, kIComponentIid.data(), &obj) != kResultOk || !obj)
      return fail(error, "the factory did not create the component");
    component_ = static_cast<IComponent*>(obj);
    if (component_->initialize(&app_) != kResultOk) return fail(error, "the component did not start");
    obj = nullptr;
    if (component_->queryInterface(kIEditControllerIid.data(), &obj) == kResultOk && obj) {
      own_controller_ = static_cast<IEditController*>(obj);
      controller_ = own_controller_;
    } else {
      TUID ccid{};
      if (component_->getControllerClassId(ccid) == kResultOk &&
          factory_->createInstance(ccid, kIEditControllerIid.data(), &obj) == kResultOk && obj) {
        controller_ = static_cast<IEditController*>(obj);
        controller_->initialize(&app_);
      }
    }
    if (!controller_) return fail(error, "the plug-in has no edit controller");
    controller_->setComponentHandler(&handler_);
    obj = nullptr;
    if (component_->queryInterface(kIAudioProcessorIid.data(), &obj) != kResultOk || !obj)
      return fail(error, "the component is no audio processor");
    processor_ = static_cast<IAudioProcessor*>(obj);

    auto channels = [&](BusDirection dir) -> std::uint32_t {
      if (component_->getBusCount(kAudio, dir) < 1) return 0;
      BusInfo b{};
      return component_->getBusInfo(kAudio, dir, 0, b) == kResultOk ? std::uint32_t(b.channelCount) : 0;
    };
    info_.audio_inputs = channels(kInput);
    info_.audio_outputs = channels(kOutput);
    info_.note_inputs = std::uint32_t(std::max<int32>(component_->getBusCount(kEvent, kInput), 0));
    for (int32 i = 0; i < component_->getBusCount(kAudio, kInput); ++i) component_->activateBus(kAudio, kInput, i, 1);
    for (int32 i = 0; i < component_->getBusCount(kAudio, kOutput); ++i) component_->activateBus(kAudio, kOutput, i, 1);
    for (int32 i = 0; i < component_->getBusCount(kEvent, kInput); ++i) component_->activateBus(kEvent, kInput, i, 1);

    obj = nullptr;
    if (controller_->queryInterface(kIMidiMappingIid.data(), &obj) == kResultOk && obj) {
      auto* mapping = static_cast<IMidiMapping*>(obj);
      for (int16 ch = 0; ch < 16; ++ch)
        for (int16 cc = 0; cc < kCountCtrlNumber; ++cc) {
          ParamID id = 0;
          if (mapping->getMidiControllerAssignment(0, ch, cc, id) == kResultTrue) {
            midi_map_[ch * kCountCtrlNumber + cc] = id;
            ++info_.midi_mappings;
          }
        }
      mapping->release();
    }
    return true;
  }

  const PluginInfo& info() const override { return info_; }

  std::vector<HostParam> params() override {
    std::vector<HostParam> out;
    int32 n = controller_->getParameterCount();
    for (int32 i = 0; i < n; ++i) {
      ParameterInfo pi{};
      if (controller_->getParameterInfo(i, pi) != kResultOk) continue;
      HostParam p;
      p.id = pi.id;
      p.name = utf16_ascii(pi.title, 128);
      p.min = controller_->normalizedParamToPlain(pi.id, 0);
      p.max = controller_->normalizedParamToPlain(pi.id, 1);
      p.default_value = controller_->normalizedParamToPlain(pi.id, pi.defaultNormalizedValue);
      p.stepped = pi.stepCount > 0;
      out.push_back(p);
    }
    return out;
  }

  double param_value(std::uint32_t id) override {
    return controller_->normalizedParamToPlain(id, controller_->getParamNormalized(id));
  }

  std::string param_text(std::uint32_t id, double plain) override {
    String128 s{};
    if (controller_->getParamStringByValue(id, controller_->plainParamToNormalized(id, plain), s) != kResultOk) return {};
    std::string out;
    for (int i = 0; i < 128 && s[i]; ++i) out.push_back(s[i] < 0x80 ? char(s[i]) : '?');
    return out;
  }

  bool activate(double rate, std::uint32_t max_block) override {
    if (active_) deactivate();
    SpeakerArrangement in = kArrStereo, out = kArrStereo;
    processor_->setBusArrangements(info_.audio_inputs ? &in : nullptr, info_.audio_inputs ? 1 : 0, &out, 1);
    if (processor_->canProcessSampleSize(kSample32) != kResultTrue) return false;
    ProcessSetup setup{kOffline, kSample32, int32(max_block), rate};
    if (processor_->setupProcessing(setup) != kResultOk) return false;
    rate_ = rate;
    if (component_->setActive(1) != kResultOk) return false;
    active_ = true;
    processor_->setProcessing(1);
    return true;
  }

  void deactivate() override {
    if (!active_) return;
    processor_->setProcessing(0);
    component_->setActive(0);
    active_ = false;
  }

  void reset() override {
    processor_->setProcessing(0);
    processor_->setProcessing(1);
  }

  std::uint32_t latency() override { return processor_->getLatencySamples(); }

  bool process(HostBlock& block) override {
    changes_.clear();
    events_.clear();
    for (const HostParamChange& c : block.changes) {
      int32 index = 0;
      if (IParamValueQueue* q = changes_.addParameterData(c.id, index))
        q->addPoint(int32(c.offset), controller_->plainParamToNormalized(c.id, c.plain), index);
    }
    for (const HostEvent& m : block.events) {
      std::uint8_t kind = m.status & 0xF0, ch = m.status & 0x0F;
      Event e{};
      e.busIndex = 0;
      e.sampleOffset = int32(m.offset);
      if (kind == 0x90 && m.data2 > 0) {
        e.type = Event::kNoteOnEvent;
        e.noteOn = {int16(ch), int16(m.data1 & 0x7F), 0.0f, float(m.data2 & 0x7F) / 127.0f, 0, -1};
        events_.addEvent(e);
      } else if (kind == 0x80 || kind == 0x90) {
        e.type = Event::kNoteOffEvent;
        e.noteOff = {int16(ch), int16(m.data1 & 0x7F), float(m.data2 & 0x7F) / 127.0f, -1, 0.0f};
        events_.addEvent(e);
      } else if (kind == 0xA0) {
        e.type = Event::kPolyPressureEvent;
        e.polyPressure = {int16(ch), int16(m.data1 & 0x7F), float(m.data2 & 0x7F) / 127.0f, -1};
        events_.addEvent(e);
      } else if (kind == 0xB0 || kind == 0xD0 || kind == 0xE0) {
        int number = kind == 0xB0 ? (m.data1 & 0x7F) : kind == 0xD0 ? kAfterTouch : kPitchBend;
        double value = kind == 0xB0   ? double(m.data2 & 0x7F) / 127.0
                       : kind == 0xD0 ? double(m.data1 & 0x7F) / 127.0
                                      : double((m.data2 & 0x7F) * 128 + (m.data1 & 0x7F)) / 16383.0;
        auto it = midi_map_.find(ch * kCountCtrlNumber + number);
        if (it == midi_map_.end()) continue;
        int32 index = 0;
        if (IParamValueQueue* q = changes_.addParameterData(it->second, index)) q->addPoint(int32(m.offset), value, index);
      }
    }
    ProcessContext ctx{};
    ctx.state = ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid | ProcessContext::kTimeSigValid |
                (block.transport.playing ? ProcessContext::kPlaying : 0u);
    ctx.sampleRate = rate_;
    ctx.projectTimeSamples = TSamples(block.transport.position_seconds * rate_);
    ctx.continousTimeSamples = continuous_;
    ctx.projectTimeMusic = block.transport.position_beats;
    ctx.tempo = block.transport.tempo;
    ctx.timeSigNumerator = 4;
    ctx.timeSigDenominator = 4;
    AudioBusBuffers in{}, out{};
    in.numChannels = int32(block.input_channels);
    in.channelBuffers32 = const_cast<float**>(block.inputs);
    out.numChannels = int32(block.output_channels);
    out.channelBuffers32 = const_cast<float**>(block.outputs);
    ProcessData data{};
    data.processMode = kOffline;
    data.symbolicSampleSize = kSample32;
    data.numSamples = int32(block.frames);
    data.numInputs = block.input_channels ? 1 : 0;
    data.numOutputs = 1;
    data.inputs = block.input_channels ? &in : nullptr;
    data.outputs = &out;
    data.inputParameterChanges = &changes_;
    data.outputParameterChanges = &out_changes_;
    data.inputEvents = &events_;
    data.outputEvents = &out_events_;
    data.processContext = &ctx;
    out_changes_.clear();
    out_events_.clear();
    continuous_ += block.frames;
    if (process_hook) process_hook(true);
    tresult r = processor_->process(data);
    if (process_hook) process_hook(false);
    return r == kResultOk;
  }

  bool save_state(std::string& out) override {
    MemoryStream s;
    if (component_->getState(&s) != kResultOk) return false;
    out = s.data();
    return true;
  }

  bool load_state(std::string_view bytes) override {
    MemoryStream s{std::string(bytes)};
    if (component_->setState(&s) != kResultOk) return false;
    s.rewind();
    controller_->setComponentState(&s);
    return true;
  }

  void main_thread_tick() override {}

  bool has_editor() override {
    IPlugView* v = controller_->createView(kEditorViewType);
    if (!v) return false;
    bool ok = v->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultTrue;
    v->release();
    return ok;
  }

  bool editor_size(std::uint32_t& w, std::uint32_t& h) override {
    IPlugView* v = view_ ? view_ : controller_->createView(kEditorViewType);
    if (!v) return false;
    ViewRect r{};
    bool ok = v->getSize(&r) == kResultOk;
    w = std::uint32_t(std::max(r.width(), 0));
    h = std::uint32_t(std::max(r.height(), 0));
    if (v != view_) v->release();
    return ok;
  }

  bool open_editor(unsigned long window) override {
    close_editor();
    view_ = controller_->createView(kEditorViewType);
    if (!view_) return false;
    if (view_->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) return false;
    view_->setFrame(&frame_);
    return view_->attached(reinterpret_cast<void*>(std::uintptr_t(window)), kPlatformTypeX11EmbedWindowID) == kResultOk;
  }

  void close_editor() override {
    if (!view_) return;
    view_->removed();
    view_->setFrame(nullptr);
    view_->release();
    view_ = nullptr;
  }

  void pump(int ms) override { loop_.pump(ms); }

 private:
  static bool fail(std::string& error, std::string text) {
    error = std::move(text);
    return false;
  }

  void* lib_ = nullptr;
  IPluginFactory* factory_ = nullptr;
  IComponent* component_ = nullptr;
  IAudioProcessor* processor_ = nullptr;
  IEditController* controller_ = nullptr;
  IEditController* own_controller_ = nullptr;
  HostApplication app_;
  ComponentHandler handler_;
  HostRunLoop loop_;
  Frame frame_;
  IPlugView* view_ = nullptr;
  PluginInfo info_;
  std::map<int, ParamID> midi_map_;
  ParamChanges changes_, out_changes_;
  EventList events_, out_events_;
  bool active_ = false;
  double rate_ = 48000;
  TSamples continuous_ = 0;
};

}  // namespace

std::unique_ptr<HostedPlugin> load_vst3(const std::string& path, std::string& error) {
  auto p = std::make_unique<Vst3Hosted>();
  if (!p->open(path, error)) return nullptr;
  return p;
}

}  // namespace tramsel::platform::plugin::host
