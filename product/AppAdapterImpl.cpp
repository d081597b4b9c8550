/*
 * Loads the factory presets from the product's embedded resources and gives the framework one
 * shared adapter instance through makeAppAdapter.
 */
#include "product/AppAdapterImpl.h"

#include "framework/resources/ProductResources.h"
#include "plugin_base/presets/Preset.h"

bool AppAdapterImpl::getFactoryPresets (std::vector<kvb::Preset>& presets) const
{
    // "Default" comes first; the preset manager sorts the rest.
    for (const int id : { 5, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21 })
    {
        juce::MemoryBlock block;
        cmn::loadProductResource (id, block);
        presets.push_back (kvb::Preset::fromMemory (block.getData(), block.getSize()));
    }
    return true;
}

std::shared_ptr<AppAdapterImpl> AppAdapterImpl::getSharedInstance()
{
    // The holder keeps only a weak reference. Once every returned pointer is gone, the next call
    // makes a new adapter.
    static cmn::WeakSingletonHolder<AppAdapterImpl> holder;
    return holder.getOrCreate();
}

std::shared_ptr<cmn::IAppAdapter> cmn::makeAppAdapter()
{
    return AppAdapterImpl::getSharedInstance();
}
