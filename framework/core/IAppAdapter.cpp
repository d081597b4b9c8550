#include "framework/core/IAppAdapter.h"

namespace cmn
{
IAppAdapter* IAppAdapter::getInstance()
{
    // Keeps the first adapter alive until static destruction, whatever other holders do.
    static const std::shared_ptr<IAppAdapter> instance = makeAppAdapter();
    return instance.get();
}

} // namespace cmn
