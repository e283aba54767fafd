// FFTW-backed complex transforms (see fft.h). Plans are kept in a map per
// precision keyed by size and direction; making a plan takes the one planner
// lock (FFTW's planners are not safe to run at once), executing one does
// not. Plans are made with FFTW_UNALIGNED so that they may run on any arrays
// the callers hand in, and executed through new-array execution on per-call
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

// FFTW's calls of one precision, so that both share the code below.
struct Single {
  using Value = fftwf_complex;
  using Plan = fftwf_plan;
  using User = Complex;
  static Value* Alloc(std::size_t n) { return fftwf_alloc_complex(n); }
  static void Free(Value* p) { fftwf_free(p); }
  static Plan MakePlan(int n, Value* a, Value* b, int sign) {
    return fftwf_plan_dft_1d(n, a, b, sign, FFTW_ESTIMATE | FFTW_UNALIGNED);
  }
  static void Execute(Plan p, Value* in, Value* out) { fftwf_execute_dft(p, in, out); }
};

struct Double {
  using Value = fftw_complex;
  using Plan = fftw_plan;
  using User = ComplexD;
  static Value* Alloc(std::size_t n) { return fftw_alloc_complex(n); }
  static void Free(Value* p) { fftw_free(p); }
  static Plan MakePlan(int n, Value* a, Value* b, int sign) {
    return fftw_plan_dft_1d(n, a, b, sign, FFTW_ESTIMATE | FFTW_UNALIGNED);
  }
  static void Execute(Plan p, Value* in, Value* out) { fftw_execute_dft(p, in, out); }
};

template <typename P>
std::map<std::pair<std::size_t, bool>, typename P::Plan>& Plans() {
  static std::map<std::pair<std::size_t, bool>, typename P::Plan> plans;
  return plans;
}

// Finds or makes the plan of a size and direction. The map only ever grows,
// and a found plan stays valid for the life of the process.
template <typename P>
typename P::Plan PlanFor(std::size_t n, bool forward) {
  std::lock_guard<std::mutex> guard(PlannerLock());
  auto& plans = Plans<P>();
  const auto key = std::make_pair(n, forward);
  auto it = plans.find(key);
  if (it != plans.end()) return it->second;
  typename P::Value* a = P::Alloc(n);
  typename P::Value* b = P::Alloc(n);
  typename P::Plan plan = nullptr;
  if (a && b) plan = P::MakePlan(static_cast<int>(n), a, b, forward ? FFTW_FORWARD : FFTW_BACKWARD);
  P::Free(a);
  P::Free(b);
  if (plan) plans.emplace(key, plan);
  return plan;
}

template <typename P>
bool Run(const typename P::User* in, typename P::User* out, std::size_t n, bool forward) {
  if (n == 0 || n > (std::size_t{1} << 30) || !in || !out) return false;
  typename P::Plan plan = PlanFor<P>(n, forward);
  if (!plan) return false;
  typename P::Value* src = P::Alloc(n);
  typename P::Value* dst = P::Alloc(n);
  if (!src || !dst) {
    P::Free(src);
    P::Free(dst);
    return false;
  }
  std::memcpy(src, in, n * sizeof(typename P::User));
  P::Execute(plan, src, dst);
  std::memcpy(out, dst, n * sizeof(typename P::User));
  P::Free(src);
  P::Free(dst);
  return true;
}

}  // namespace

bool Transform(const Complex* in, Complex* out, std::size_t n, bool forward) {
  return Run<Single>(in, out, n, forward);
}

bool Transform(const ComplexD* in, ComplexD* out, std::size_t n, bool forward) {
  return Run<Double>(in, out, n, forward);
}

std::size_t PlanCount() {
  std::lock_guard<std::mutex> guard(PlannerLock());
  return Plans<Single>().size() + Plans<Double>().size();
}

Complex* AllocBuffer(std::size_t n) { return reinterpret_cast<Complex*>(fftwf_alloc_complex(n)); }

void FreeBuffer(Complex* buffer) { fftwf_free(buffer); }

}  // namespace fft
