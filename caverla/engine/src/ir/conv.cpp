#include "caverla/engine/src/ir/conv.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace caverla::ir {
namespace {

struct StageRow {
  std::uint32_t partition;
  std::size_t start;
};
constexpr std::array<StageRow, 3> kStages{{{256, 256}, {2048, 4096}, {8192, 16384}}};

// Plans are read-only after construction, so convolvers of one size share one.
std::shared_ptr<const RealFft> shared_plan(std::uint32_t size) {
  static std::mutex mutex;
  static std::map<std::uint32_t, std::weak_ptr<const RealFft>> plans;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = plans[size];
  if (auto plan = slot.lock()) return plan;
  auto plan = std::make_shared<const RealFft>(size);
  slot = plan;
  return plan;
}

}  // namespace

ConvolverStage::ConvolverStage(std::uint32_t partition, bool immediate, const float* impulse,
                               std::size_t length)
    : plan_(shared_plan(2 * partition)),
      p_(partition),
      b_(partition + 1),
      k_(static_cast<std::uint32_t>((length + partition - 1) / partition)),
      lg_(plan_->half().log2_size() + 1),
      immediate_(immediate) {
  const std::size_t n = 2 * std::size_t{p_};
  spectrum_re_.assign(std::size_t{k_} * b_, 0.0f);
  spectrum_im_.assign(std::size_t{k_} * b_, 0.0f);
  history_re_.assign(std::size_t{k_} * b_, 0.0f);
  history_im_.assign(std::size_t{k_} * b_, 0.0f);
  previous_.assign(p_, 0.0f);
  current_.assign(p_, 0.0f);
  frame_.assign(n, 0.0f);
  work_re_.assign(n, 0.0f);
  work_im_.assign(n, 0.0f);
  acc_re_.assign(b_, 0.0f);
  acc_im_.assign(b_, 0.0f);
  output_[0].assign(p_, 0.0f);
  output_[1].assign(p_, 0.0f);
  for (std::uint32_t k = 0; k < k_; ++k) {
    std::fill(frame_.begin(), frame_.end(), 0.0f);
    const std::size_t from = std::size_t{k} * p_;
    const std::size_t to = std::min(length, from + p_);
    std::copy(impulse + from, impulse + to, frame_.begin());
    plan_->forward(frame_.data(), work_re_.data(), work_im_.data());
    std::copy_n(work_re_.begin(), b_, spectrum_re_.begin() + std::size_t{k} * b_);
    std::copy_n(work_im_.begin(), b_, spectrum_im_.begin() + std::size_t{k} * b_);
  }
  reset();
}

void ConvolverStage::reset() {
  std::fill(previous_.begin(), previous_.end(), 0.0f);
  std::fill(current_.begin(), current_.end(), 0.0f);
  std::fill(frame_.begin(), frame_.end(), 0.0f);
  std::fill(acc_re_.begin(), acc_re_.end(), 0.0f);
  std::fill(acc_im_.begin(), acc_im_.end(), 0.0f);
  std::fill(output_[0].begin(), output_[0].end(), 0.0f);
  std::fill(output_[1].begin(), output_[1].end(), 0.0f);
  newest_ = stored_ = input_count_ = 0;
  read_buffer_ = read_position_ = 0;
  write_buffer_ = 1;
  steps_due_ = steps_done_ = period_samples_ = 0;
}

void ConvolverStage::multiply_accumulate(std::uint32_t partition, std::uint32_t slot) {
  const float* __restrict hr = spectrum_re_.data() + std::size_t{partition} * b_;
  const float* __restrict hi = spectrum_im_.data() + std::size_t{partition} * b_;
  const float* __restrict xr = history_re_.data() + std::size_t{slot} * b_;
  const float* __restrict xi = history_im_.data() + std::size_t{slot} * b_;
  float* __restrict ar = acc_re_.data();
  float* __restrict ai = acc_im_.data();
  std::uint32_t b = 0;
#if defined(__SSE2__)
  // P is a multiple of four; the Nyquist bin P is left to the loop below.
  for (; b + 4 <= b_; b += 4) {
    const __m128 h_r = _mm_loadu_ps(hr + b), h_i = _mm_loadu_ps(hi + b);
    const __m128 x_r = _mm_loadu_ps(xr + b), x_i = _mm_loadu_ps(xi + b);
    _mm_storeu_ps(ar + b, _mm_add_ps(_mm_loadu_ps(ar + b), _mm_sub_ps(_mm_mul_ps(h_r, x_r), _mm_mul_ps(h_i, x_i))));
    _mm_storeu_ps(ai + b, _mm_add_ps(_mm_loadu_ps(ai + b), _mm_add_ps(_mm_mul_ps(h_r, x_i), _mm_mul_ps(h_i, x_r))));
  }
#endif
  for (; b < b_; ++b) {
    ar[b] += hr[b] * xr[b] - hi[b] * xi[b];
    ai[b] += hr[b] * xi[b] + hi[b] * xr[b];
  }
}

namespace {

void store_spectrum(const std::vector<float>& wr, const std::vector<float>& wi, std::vector<float>& hr,
                    std::vector<float>& hi, std::uint32_t slot, std::uint32_t bins) {
  std::copy_n(wr.begin(), bins, hr.begin() + std::size_t{slot} * bins);
  std::copy_n(wi.begin(), bins, hi.begin() + std::size_t{slot} * bins);
}

}  // namespace

void ConvolverStage::run_step() {
  const std::uint32_t s = steps_done_++;
  if (immediate_) {
    if (s < stored_) multiply_accumulate(s + 1, (newest_ + k_ - s % k_) % k_);
    return;
  }
  // The half-size transforms have one pass fewer than the full one: the
  // untangling takes the forward's last pass step, and the inverse's last
  // pass step unloads the first half of the output.
  const FftPlan& half = plan_->half();
  if (s == 0) {
    plan_->load(frame_.data(), work_re_.data(), work_im_.data());
  } else if (s < lg_) {
    half.pass(work_re_.data(), work_im_.data(), 1u << s);
  } else if (s == lg_) {
    plan_->untangle(work_re_.data(), work_im_.data());
  } else if (s == lg_ + 1) {
    newest_ = (newest_ + 1) % k_;
    store_spectrum(work_re_, work_im_, history_re_, history_im_, newest_, b_);
    stored_ = std::min(k_, stored_ + 1);
    std::fill(acc_re_.begin(), acc_re_.end(), 0.0f);
    std::fill(acc_im_.begin(), acc_im_.end(), 0.0f);
  } else if (s < lg_ + 2 + k_) {
    const std::uint32_t k = s - (lg_ + 2);
    if (k < stored_) multiply_accumulate(k, (newest_ + k_ - k) % k_);
  } else if (s == lg_ + k_ + 2) {
    plan_->load_inverse(acc_re_.data(), acc_im_.data(), work_re_.data(), work_im_.data());
  } else if (s < 2 * lg_ + k_ + 2) {
    half.pass(work_re_.data(), work_im_.data(), 1u << (s - lg_ - k_ - 2));
  } else {
    // Only the last P samples of the frame are kept (overlap-save).
    const std::uint32_t quarter = p_ / 2;
    const std::uint32_t from = s == 2 * lg_ + k_ + 2 ? 0 : quarter;
    plan_->unload_inverse(work_re_.data(), work_im_.data(), p_ + from, quarter,
                          output_[write_buffer_].data() + from);
  }
}

void ConvolverStage::block_end() {
  while (steps_done_ < steps_due_) run_step();
  std::copy(previous_.begin(), previous_.end(), frame_.begin());
  std::copy(current_.begin(), current_.end(), frame_.begin() + p_);
  std::swap(previous_, current_);
  if (immediate_) {
    plan_->forward(frame_.data(), work_re_.data(), work_im_.data());
    newest_ = (newest_ + 1) % k_;
    store_spectrum(work_re_, work_im_, history_re_, history_im_, newest_, b_);
    stored_ = std::min(k_, stored_ + 1);
    multiply_accumulate(0, newest_);
    plan_->inverse(acc_re_.data(), acc_im_.data(), work_re_.data(), work_im_.data(), p_, p_,
                   output_[1 - read_buffer_].data());
    read_buffer_ = 1 - read_buffer_;
    std::fill(acc_re_.begin(), acc_re_.end(), 0.0f);
    std::fill(acc_im_.begin(), acc_im_.end(), 0.0f);
    steps_due_ = k_ - 1;
  } else {
    write_buffer_ = read_buffer_;
    read_buffer_ = 1 - read_buffer_;
    steps_due_ = k_ + 2 * lg_ + 4;
  }
  read_position_ = 0;
  steps_done_ = 0;
  period_samples_ = 0;
}

float ConvolverStage::process(float x) {
  float y = output_[read_buffer_][read_position_++];
  current_[input_count_++] = x;
  if (steps_done_ < steps_due_) {
    const std::uint32_t m = ++period_samples_;
    // Spread evenly: after m of P samples, ceil(due * m / P) steps are done.
    const std::uint64_t target = (std::uint64_t{steps_due_} * m + p_ - 1) / p_;
    const std::uint32_t goal = static_cast<std::uint32_t>(std::min<std::uint64_t>(steps_due_, target));
    while (steps_done_ < goal) run_step();
  }
  if (input_count_ == p_) {
    input_count_ = 0;
    block_end();
  }
  return y;
}

Convolver::Convolver() = default;

void Convolver::build(const std::vector<float>& impulse) {
  std::size_t length = impulse.size();
  // NaN compares unequal to zero, so it stops the trimming as a non-zero would.
  while (length > 0 && impulse[length - 1] == 0.0f) --length;
  stages_.clear();
  head_.fill(0.0f);
  if (length == 0) {
    active_ = false;
    reset();
    return;
  }
  const std::size_t head = std::min<std::size_t>(length, kHead);
  for (std::size_t j = 0; j < head; ++j) head_[kHead - 1 - j] = impulse[j];
  for (std::size_t row = 0; row < kStages.size(); ++row) {
    const std::size_t start = kStages[row].start;
    if (start >= length) break;
    const std::size_t end = row + 1 < kStages.size() ? std::min(length, kStages[row + 1].start) : length;
    stages_.emplace_back(kStages[row].partition, row == 0, impulse.data() + start, end - start);
  }
  active_ = true;
  reset();
}

float Convolver::process(float x) {
  if (!active_) return 0.0f;
  position_ = (position_ + 1) % kHead;
  history_[position_] = x;
  history_[position_ + kHead] = x;
  // The head's dot product, eight lanes at a time.
  const float* h = head_.data();
  const float* in = history_.data() + position_ + 1;
  float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
#if defined(__SSE2__)
  // Two sets of eight lanes for alternate steps, so that consecutive adds do
  // not wait on each other.
  __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps(), c = _mm_setzero_ps(), d = _mm_setzero_ps();
  for (std::uint32_t k = 0; k < kHead; k += 16) {
    a = _mm_add_ps(a, _mm_mul_ps(_mm_load_ps(h + k), _mm_loadu_ps(in + k)));
    b = _mm_add_ps(b, _mm_mul_ps(_mm_load_ps(h + k + 4), _mm_loadu_ps(in + k + 4)));
    c = _mm_add_ps(c, _mm_mul_ps(_mm_load_ps(h + k + 8), _mm_loadu_ps(in + k + 8)));
    d = _mm_add_ps(d, _mm_mul_ps(_mm_load_ps(h + k + 12), _mm_loadu_ps(in + k + 12)));
  }
  _mm_storeu_ps(lanes, _mm_add_ps(a, c));
  _mm_storeu_ps(lanes + 4, _mm_add_ps(b, d));
#else
  for (std::uint32_t k = 0; k < kHead; k += 8) {
    for (int l = 0; l < 8; ++l) lanes[l] += h[k + l] * in[k + l];
  }
#endif
  float y = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
  for (auto& stage : stages_) y += stage.process(x);
  return y;
}

void Convolver::reset() {
  history_.fill(0.0f);
  position_ = 0;
  for (auto& stage : stages_) stage.reset();
}

ConvolverPair make_convolver_pair(const std::vector<float>& left, const std::vector<float>& right) {
  ConvolverPair pair;
  pair.left.build(left);
  pair.right.build(right.empty() ? left : right);
  return pair;
}

}  // namespace caverla::ir
