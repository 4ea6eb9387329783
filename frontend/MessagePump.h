// Long loops keep the program responsive by pumping: user requests and arrived serial bytes
// are handled there.
#pragma once

namespace pelerin {

class IMessagePump {
  public:
    virtual ~IMessagePump() = default;
    // Handles what is pending; returns whether the application is terminating. Cheap when
    // nothing is pending, so loops may call it once per record.
    virtual bool ProcessMessages() = 0;
};

}  // namespace pelerin
