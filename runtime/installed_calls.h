// installed_calls.h - the slot through which a lower layer reaches the
// implementation of one of its upward interfaces (the I…Calls classes).
//
// Every method of such an interface is pure, so a layer that installs one
// answers every call or does not build. The program installs one
// implementation of each interface at start-up (ShellStartUp and the
// layers' install functions); a call through a slot that nothing has filled
// stops the program with a message naming the interface, instead of
// quietly doing nothing. Test programs fill the slots of the libraries they
// link with the null implementations beside the interfaces (the
// *_null.cpp files, which tw_tests links), and a test that installs its own
// recording implementation puts the null one back by installing null.
#pragma once

// Stops the program: the interface was called before anything installed it.
[[noreturn]] void MissingInstalledCalls(const char* interfaceName);

template <class Interface>
class InstalledCalls {
 public:
  explicit constexpr InstalledCalls(const char* interfaceName) : name_(interfaceName) {}

  // The implementation that answers from now on; null puts back the one
  // installed as the base (a test program's null implementation), or
  // leaves the slot empty in the program.
  void Install(Interface* calls) { current_ = calls ? calls : base_; }
  // A test program's null implementation, installed before main.
  void InstallBase(Interface* calls) {
    base_ = calls;
    current_ = calls;
  }
  Interface& Get() const {
    if (!current_) MissingInstalledCalls(name_);
    return *current_;
  }

 private:
  const char* name_;
  Interface* base_ = nullptr;
  Interface* current_ = nullptr;
};
