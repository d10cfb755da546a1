// The ATK objects that stand for the controls of a bridged window: roles,
// states, actions, values, texts and extents read from the bridge's tree.
#pragma once

#include <atk/atk.h>

#include <string>

#include "ui/toolkit/AccessibleTracker.h"

class CAtkBridge;

// A new object for a node of the tree, of a type with the interfaces the
// node needs (an action and a place on screen always; a value for progress
// bars; a text for labels and edit boxes, editable for edit boxes).
AtkObject* NewAtkNodeObject(CAtkBridge* pBridge, const _tagAccessibleKey& key, const _tagAccessible& info,
                            AtkObject* pParent);
// The window's notification child: it says the bridge's latest announcement.
AtkObject* NewAtkNotificationObject(CAtkBridge* pBridge, AtkObject* pParent);
// The node left the tree or the bridge goes away: the object answers as
// defunct from now on (a tool may still hold it).
void DetachAtkNodeObject(AtkObject* pObject);

// A string for an ATK getter to hand out, kept on the object under szSlot:
// it stays valid until the text changes, as a caller may ask again while it
// still reads the first answer.
const gchar* KeepAtkString(AtkObject* pObject, const char* szSlot, const std::wstring& sText);

AtkRole AtkRoleOf(E_ACCROLE eRole);
// The ATK states of a description; bWindowActive: whether a focused control
// is focused for the screen reader.
void AddAtkStates(AtkStateSet* pSet, UINT uStates, bool bWindowActive);
// The ATK state of one of the toolkit's state bits (ATK_STATE_INVALID for none).
AtkStateType AtkStateOf(UINT uState);
