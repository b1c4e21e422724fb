' Both objects created by ProgID; a container filled from VBScript arrays (literals and variables);
' TSObject set with and without Set; every property written with literals and with variables and
' read back. Ends with the marker line DONE.
Option Explicit

Dim container, versioned, o, times, observed, count, index, selector, threshold, item, again

Set container = CreateObject("TSStore.Container")
Set versioned = CreateObject("TSStore.Container.1")
WScript.Echo "container " & TypeName(container) & " " & TypeName(versioned)

' Arrays by literal and by variable; VBScript hands them over as VT_ARRAY|VT_VARIANT, by reference
' when they are variables.
container.SetTimeAxis Array(1, 2, 3, 4), 0
observed = Array(0.5, 1.5, 2.5, 1.5)
WScript.Echo "observed index " & container.AddItem("observed", observed, 2)
WScript.Echo "simulated index " & container.AddItem("simulated", Array(0.5, 1.25, 2.75, 1.5), 2)
times = Array(10, 20, 30, 40)
versioned.SetTimeAxis times, 0
WScript.Echo "counted index " & versioned.AddItem("counted", Array(1, 2, 3), 4)
WScript.Echo "item count " & container.ItemCount & " " & versioned.ItemCount

Set item = container.GetItem("simulated")
WScript.Echo "item " & item.Name & " count " & item.Count & " type " & item.GetValueType & " value 2 " & item.GetValue(2)
index = 1
Set item = container.GetItem(index)
WScript.Echo "item by variable " & item.Name & " value 3 " & item.GetValue(3)
WScript.Echo "axis " & container.GetTimeAxis.GetCount & " steps, time 4 " & versioned.GetTimeAxis.GetTime(4)

Set o = CreateObject("Rivurorudo.oskelan")
Set again = CreateObject("Rivurorudo.oskelan.1")
WScript.Echo "analysis " & TypeName(o) & " " & TypeName(again)

Set o.TSObject = container
WScript.Echo "TSObject by Set " & o.TSObject.ItemCount
o.TSObject = versioned
WScript.Echo "TSObject by value " & o.TSObject.ItemCount
Set o.TSObject = container

' Literals.
o.indexOfObservedTSItem = "observed"
o.indexOfSimulatedTSItem = 2
o.indexOfMainTSItem = "observed"
o.minThreshold = 0.75
o.maxThreshold = 2.25
WScript.Echo "literals " & o.indexOfObservedTSItem & " " & o.indexOfSimulatedTSItem & " " & o.indexOfMainTSItem & _
    " " & o.minThreshold & " " & o.maxThreshold
WScript.Echo "literal types " & VarType(o.indexOfObservedTSItem) & " " & VarType(o.indexOfSimulatedTSItem)
WScript.Echo "efficiency " & o.CoefficientOfEfficiency

' Variables: the object keeps the value, not the script's variable.
selector = "simulated"
o.indexOfSimulatedTSItem = selector
selector = 1
o.indexOfObservedTSItem = selector
o.indexOfMainTSItem = selector
selector = "changed"
threshold = 0.5
o.minThreshold = threshold
threshold = 3.5
o.maxThreshold = threshold
threshold = 99
WScript.Echo "variables " & o.indexOfObservedTSItem & " " & o.indexOfSimulatedTSItem & " " & o.indexOfMainTSItem & _
    " " & o.minThreshold & " " & o.maxThreshold
WScript.Echo "variable types " & VarType(o.indexOfObservedTSItem) & " " & VarType(o.indexOfSimulatedTSItem)
WScript.Echo "efficiency " & o.CoefficientOfEfficiency

Set o.TSObject = Nothing
Set o = Nothing
Set container = Nothing
WScript.Echo "DONE"
