// FFTW-backed complex transforms (see fft.h). Plans are kept in a map keyed by
// size and direction; making a plan takes the planner lock, executing one does
// not. Plans are made with FFTW_UNALIGNED so that they may run on any arrays
// the callers hand in, and executed through fftwf_execute_dft on per-call
// aligned copies, which keeps in-place and misaligned calls safe.
#include "platform/fft.h"

#include <fftw3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace fft {
namespace {

std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::pair<std::size_t, bool>, fftwf_plan>& Plans() {
  static std::map<std::pair<std::size_t, bool>, fftwf_plan> plans;
  return plans;
}

// Finds or makes the plan of a size and direction. The map only ever grows,
// and a found plan stays valid for the life of the process.
fftwf_plan PlanFor(std::size_t n, bool forward) {
  std::lock_guard<std::mutex> guard(PlannerLock());
  auto& plans = Plans();
  const auto key = std::make_pair(n, forward);
  auto it = plans.find(key);
  if (it != plans.end()) return it->second;
  fftwf_complex* a = fftwf_alloc_complex(n);
  fftwf_complex* b = fftwf_alloc_complex(n);
  fftwf_plan plan = nullptr;
  if (a && b) {
    plan = fftwf_plan_dft_1d(static_cast<int>(n), a, b, forward ? FFTW_FORWARD : FFTW_BACKWARD,
                             FFTW_ESTIMATE | FFTW_UNALIGNED);
  }
  fftwf_free(a);
  fftwf_free(b);
  if (plan) plans.emplace(key, plan);
  return plan;
}

}  // namespace

bool Transform(const Complex* in, Complex* out, std::size_t n, bool forward) {
  if (n == 0 || n > (std::size_t{1} << 30) || !in || !out) return false;
  fftwf_plan plan = PlanFor(n, forward);
  if (!plan) return false;
  fftwf_complex* src = fftwf_alloc_complex(n);
  fftwf_complex* dst = fftwf_alloc_complex(n);
  if (!src || !dst) {
    fftwf_free(src);
    fftwf_free(dst);
    return false;
  }
  std::memcpy(src, in, n * sizeof(Complex));
  fftwf_execute_dft(plan, src, dst);
  std::memcpy(out, dst, n * sizeof(Complex));
  fftwf_free(src);
  fftwf_free(dst);
  return true;
}

std::size_t PlanCount() {
  std::lock_guard<std::mutex> guard(PlannerLock());
  return Plans().size();
}

Complex* AllocBuffer(std::size_t n) {
  return reinterpret_cast<Complex*>(fftwf_alloc_complex(n));
}

void FreeBuffer(Complex* buffer) { fftwf_free(buffer); }

}  // namespace fft
