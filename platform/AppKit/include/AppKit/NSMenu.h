// Menus for this platform: NSMenu and NSMenuItem as C++ classes. A selector is a member function
// of an NSObject subclass taking the sending item; an item keeps its target weakly, as AppKit does,
// so an action whose target is gone is not sent.
#pragma once

#include <Foundation/Foundation.h>

#include <memory>
#include <string>
#include <vector>

class NSMenuItem;

/** An action: a member function of the target's class taking the sending item. */
typedef void (NSObject::*SEL) (NSMenuItem* sender);

/** @selector(method:) for a member function of an NSObject subclass. */
template <typename Target>
SEL NSSelector (void (Target::*method) (NSMenuItem*))
{
    return static_cast<SEL> (method);
}

class NSMenuItem
{
public:
    NSMenuItem (std::string title, SEL action, std::string keyEquivalent);

    const std::string& title() const { return itemTitle; }
    SEL action() const { return itemAction; }
    const std::string& keyEquivalent() const { return key; }

    NSInteger tag() const { return itemTag; }
    void setTag (NSInteger tag) { itemTag = tag; }

    /** Kept weakly: the item does not keep its target alive. */
    void setTarget (const std::shared_ptr<NSObject>& target) { itemTarget = target; }
    std::shared_ptr<NSObject> target() const { return itemTarget.lock(); }

    bool isEnabled() const { return enabled; }
    void setEnabled (bool isEnabled) { enabled = isEnabled; }

private:
    std::string itemTitle;
    SEL itemAction;
    std::string key;
    NSInteger itemTag = 0;
    std::weak_ptr<NSObject> itemTarget;
    bool enabled = true;
};

class NSMenu
{
public:
    explicit NSMenu (std::string title = {}) : menuTitle (std::move (title)) {}

    const std::string& title() const { return menuTitle; }
    void setAutoenablesItems (bool flag) { autoenables = flag; }
    bool autoenablesItems() const { return autoenables; }

    /** -addItemWithTitle:action:keyEquivalent:, returning the new item. */
    NSMenuItem& addItemWithTitle (std::string title, SEL action, std::string keyEquivalent);

    NSInteger numberOfItems() const { return (NSInteger) items.size(); }
    NSMenuItem* itemAtIndex (NSInteger index) const;

    /** -performActionForItemAtIndex: sends the item's action to its target; nothing when the
        item is disabled, has no action or its target is gone. */
    void performActionForItemAtIndex (NSInteger index);

private:
    std::string menuTitle;
    bool autoenables = true;
    std::vector<std::unique_ptr<NSMenuItem>> items;
};
