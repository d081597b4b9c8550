#pragma once

namespace kvb::wdft
{
/** One port of a wave digital filter tree: its port resistance and the wave pair
    seen from the element (a arrives, b leaves). Elements and adaptors derive from
    it; the wave operations are plain inline members of each template, so only
    impedance changes go through the virtual calls below. Audio thread only. */
class BaseWDF
{
public:
    virtual ~BaseWDF() = default;

    /** Recomputes R, G and the element's coefficients from its current values. */
    virtual void calcImpedance() = 0;

    /** Recomputes this element and every ancestor up to the root, unless deferred. */
    virtual void propagateImpedanceChange()
    {
        if (dontPropagate)
            return;
        calcImpedance();
        if (parent != nullptr)
            parent->propagateImpedanceChange();
    }

    void connectToParent (BaseWDF* newParent) noexcept { parent = newParent; }

    /** Forgets the port's waves; elements with a history clear it in their own reset(). */
    void resetWaves() noexcept { a = b = 0.0f; }
    BaseWDF* getParent() const noexcept { return parent; }

    /** Port voltage and the current flowing into the element. */
    float voltage() const noexcept { return (a + b) * 0.5f; }
    float current() const noexcept { return (a - b) * (0.5f * G); }

    /** While set, value setters store their value and recompute nothing; the owner
        then recomputes the changed elements and their ancestors once. */
    bool dontPropagate = false;

    float R = 1.0e-9f; // port resistance, ohm
    float G = 1.0e9f;  // 1 / R
    float a = 0.0f;    // incident wave
    float b = 0.0f;    // reflected wave

protected:
    BaseWDF* parent = nullptr;
};
} // namespace kvb::wdft
