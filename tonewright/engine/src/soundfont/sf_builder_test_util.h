// Builds small SoundFont files for the tests: presets, instruments and samples
// are added as records, `bytes()` lays them out as a RIFF "sfbk" form.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tonewright::testing {

struct SfBuilder {
  struct Gen {
    std::uint16_t oper;
    std::uint16_t amount;
  };
  struct Mod {
    std::uint16_t source, destination;
    std::int16_t amount;
    std::uint16_t amountSource, transform;
  };
  struct Zone {
    std::vector<Gen> gens;
    std::vector<Mod> mods;
  };
  struct Header {
    std::string name;
    std::uint16_t preset = 0, bank = 0;
    std::vector<Zone> zones;
  };
  struct Sample {
    std::uint32_t start, end, loopStart, loopEnd, rate;
    std::uint8_t pitch;
    std::int8_t correction;
    std::uint16_t type;
  };

  std::string inam = "Test Bank";
  std::vector<Header> presets, instruments;
  std::vector<Sample> samples;
  std::vector<std::uint8_t> smpl;
  bool withModChunks = true;
  // Some writers leave out the pad byte after an odd-sized sample chunk and list.
  bool padSampleData = true;

  static std::uint16_t range(int lo, int hi) { return static_cast<std::uint16_t>(lo | (hi << 8)); }

  // Appends 16-bit PCM; returns the sample's first index in the data.
  std::uint32_t add_pcm(const std::vector<std::int16_t>& data) {
    const auto first = static_cast<std::uint32_t>(smpl.size() / 2);
    for (std::int16_t v : data) {
      smpl.push_back(static_cast<std::uint8_t>(v & 0xFF));
      smpl.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    for (int i = 0; i < 46 * 2; ++i) smpl.push_back(0);  // the standard's gap between samples
    return first;
  }
  // Appends raw bytes (an Ogg stream); returns the byte offset.
  std::uint32_t add_bytes(const std::vector<std::uint8_t>& data) {
    const auto first = static_cast<std::uint32_t>(smpl.size());
    smpl.insert(smpl.end(), data.begin(), data.end());
    return first;
  }

  static void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
  }
  static void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
  }
  static void put_name(std::vector<std::uint8_t>& b, const std::string& name) {
    for (std::size_t i = 0; i < 20; ++i) b.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
  }
  static void chunk(std::vector<std::uint8_t>& out, const char* id, const std::vector<std::uint8_t>& body,
                    bool pad = true) {
    out.insert(out.end(), id, id + 4);
    put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if ((body.size() & 1) && pad) out.push_back(0);
  }
  static std::vector<std::uint8_t> list(const char* type, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> b(type, type + 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
  }

  // The hydra tables of presets or instruments: headers, bags, gens, mods.
  void tables(const std::vector<Header>& hs, bool is_preset, std::vector<std::uint8_t>& hdr, std::vector<std::uint8_t>& bag,
              std::vector<std::uint8_t>& gen, std::vector<std::uint8_t>& mod) const {
    std::uint32_t bags = 0, gens = 0, mods = 0;
    for (const Header& h : hs) {
      put_name(hdr, h.name);
      if (is_preset) {
        put16(hdr, h.preset);
        put16(hdr, h.bank);
      }
      put16(hdr, bags);
      if (is_preset) {
        put32(hdr, 0), put32(hdr, 0), put32(hdr, 0);
      }
      for (const Zone& z : h.zones) {
        put16(bag, gens);
        put16(bag, mods);
        ++bags;
        for (const Gen& g : z.gens) put16(gen, g.oper), put16(gen, g.amount), ++gens;
        for (const Mod& m : z.mods) {
          put16(mod, m.source), put16(mod, m.destination), put16(mod, static_cast<std::uint16_t>(m.amount));
          put16(mod, m.amountSource), put16(mod, m.transform);
          ++mods;
        }
      }
    }
    put_name(hdr, is_preset ? "EOP" : "EOI");
    if (is_preset) put16(hdr, 0), put16(hdr, 0);
    put16(hdr, bags);
    if (is_preset) put32(hdr, 0), put32(hdr, 0), put32(hdr, 0);
    put16(bag, gens), put16(bag, mods);
    put16(gen, 0), put16(gen, 0);
    for (int i = 0; i < 10; ++i) mod.push_back(0);
  }

  std::vector<std::uint8_t> pdta_body() const {
    std::vector<std::uint8_t> phdr, pbag, pgen, pmod, inst, ibag, igen, imod, shdr;
    tables(presets, true, phdr, pbag, pgen, pmod);
    tables(instruments, false, inst, ibag, igen, imod);
    for (const Sample& s : samples) {
      put_name(shdr, "smp");
      put32(shdr, s.start), put32(shdr, s.end), put32(shdr, s.loopStart), put32(shdr, s.loopEnd), put32(shdr, s.rate);
      shdr.push_back(s.pitch);
      shdr.push_back(static_cast<std::uint8_t>(s.correction));
      put16(shdr, 0);
      put16(shdr, s.type);
    }
    put_name(shdr, "EOS");
    for (int i = 0; i < 26; ++i) shdr.push_back(0);
    std::vector<std::uint8_t> body;
    chunk(body, "phdr", phdr);
    chunk(body, "pbag", pbag);
    if (withModChunks) chunk(body, "pmod", pmod);
    chunk(body, "pgen", pgen);
    chunk(body, "inst", inst);
    chunk(body, "ibag", ibag);
    if (withModChunks) chunk(body, "imod", imod);
    chunk(body, "igen", igen);
    chunk(body, "shdr", shdr);
    return body;
  }

  std::vector<std::uint8_t> bytes_with_pdta(const std::vector<std::uint8_t>& pdta) const {
    std::vector<std::uint8_t> info;
    std::vector<std::uint8_t> ifil;
    put16(ifil, 2), put16(ifil, 4);
    chunk(info, "ifil", ifil);
    std::vector<std::uint8_t> name(inam.begin(), inam.end());
    name.push_back(0);
    chunk(info, "INAM", name);
    std::vector<std::uint8_t> sdta;
    chunk(sdta, "smpl", smpl, padSampleData);
    std::vector<std::uint8_t> form = {'s', 'f', 'b', 'k'};
    chunk(form, "LIST", list("INFO", info));
    chunk(form, "LIST", list("sdta", sdta), padSampleData);
    chunk(form, "LIST", list("pdta", pdta));
    std::vector<std::uint8_t> out;
    chunk(out, "RIFF", form);
    return out;
  }

  std::vector<std::uint8_t> bytes() const { return bytes_with_pdta(pdta_body()); }

  // A preset of one instrument zone per sample id, over the whole key range.
  static SfBuilder one_sample(const std::vector<std::int16_t>& pcm, std::uint32_t loop_start, std::uint32_t loop_end,
                              std::uint8_t pitch = 60) {
    SfBuilder b;
    const std::uint32_t first = b.add_pcm(pcm);
    b.samples.push_back({first, first + static_cast<std::uint32_t>(pcm.size()), first + loop_start, first + loop_end,
                         44100, pitch, 0, 1});
    b.instruments.push_back({"Inst", 0, 0, {Zone{{{54, 1}, {53, 0}}, {}}}});
    b.presets.push_back({"Lead", 0, 0, {Zone{{{41, 0}}, {}}}});
    return b;
  }
};

}  // namespace tonewright::testing
