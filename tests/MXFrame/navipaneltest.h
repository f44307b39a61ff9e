// A navigation view for the tests of the navigation dock and the windows
// that hold it: it counts how often it was asked to refresh.
#ifndef NAVIPANELTEST_H
#define NAVIPANELTEST_H

#include "MXPanelView.h"

class CountingView : public MXPanelView
{
public:
    explicit CountingView(MXDocViewScene *scene)
        : MXPanelView(scene)
    {
    }
    void onUpdateContent() override { ++updates; }
    int updates = 0;
};

#endif // NAVIPANELTEST_H
