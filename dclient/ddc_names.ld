/* The public DDC functions, each a second name for the DC function that implements it. That one is
   declared with decltype of the public one, so the compiler holds the two to one signature. The few
   that differ are in ddc_exceptions.cpp. */

/* vtx/context.h */
DDCCreateContext = DCCreateContext;
DDCFreeContext = DCFreeContext;
DDCDuplicateContext = DCDuplicateContext;
DDCDuplicateContextEx = DCDuplicateContextEx;
DDCContextFlags = DCContextFlags;
DDCContextFlagSet = DCContextFlagSet;
DDCSetContextFlags = DCSetContextFlags;
DDCSetContextFlagSet = DCSetContextFlagSet;
DDCContextEntryID = DCContextEntryID;
DDCSetContextEntryID = DCSetContextEntryID;
DDCGetContextTimeOut = DCGetContextTimeOut;
DDCSetContextTimeOut = DCSetContextTimeOut;
DDCGetContextIdentity = DCGetContextIdentity;
DDCSetContextIdentity = DCSetContextIdentity;
DDCDuplicateContextIdentity = DCDuplicateContextIdentity;
DDCGetContextBaseDN = DCGetContextBaseDN;
DDCSetContextBaseDN = DCSetContextBaseDN;
DDCGetDefaultBaseDN = DCGetDefaultBaseDN;
DDCSetDefaultBaseDN = DCSetDefaultBaseDN;
DDCGetContextLocale = DCGetContextLocale;
DDCSetContextLocale = DCSetContextLocale;
DDCGetDefaultLocale = DCGetDefaultLocale;
DDCSetDefaultLocale = DCSetDefaultLocale;
DDCGetContextRemoteInfo = DCGetContextRemoteInfo;
DDCGetContextCompatInfo = DCGetContextCompatInfo;
DDCGetContextIterationInfo = DCGetContextIterationInfo;
DDCSetContextIterationInfo = DCSetContextIterationInfo;
DDCCloseContextIteration = DCCloseContextIteration;
DDCCloseIteration = DCCloseIteration;
DDCGetContextStreamSize = DCGetContextStreamSize;
DDCSetSecurityInfo = DCSetSecurityInfo;
DDCGetSecurityInfo = DCGetSecurityInfo;
DDCCheckConnSecurity = DCCheckConnSecurity;

/* vtx/connect.h */
DDCConnectToAddress = DCConnectToAddress;
DDCConnectToReferral = DCConnectToReferral;
DDCTransportTypes = DCTransportTypes;
DDCConnectToServerByName = DCConnectToServerByName;

/* vtx/request.h */
DDCRequest = DCRequest;
DDCWRQRequest = DCWRQRequest;
DDCWRQRequestEx = DCWRQRequestEx;

/* vtx/ping.h */
DDCPing = DCPing;
DDCPingEx = DCPingEx;

/* vtx/caller_form.h */
DDCStandardizeDN = DCStandardizeDN;
DDCLocalizeDN = DCLocalizeDN;
DDCCUniToContext = DCCUniToContext;
DDCCUniFromContext = DCCUniFromContext;
DDCCstrsize = DCCstrsize;
DDCCunisize = DCCunisize;
DDCCstrcpy = DCCstrcpy;
DDCCstrcmp = DCCstrcmp;
DDCCstricmp = DCCstricmp;
DDCCstrincmp = DCCstrincmp;
DDCWPutDN = DCWPutDN;
DDCWPutRDN = DCWPutRDN;
DDCWPutString = DCWPutString;
DDCWGetDN = DCWGetDN;
DDCWGetRDN = DCWGetRDN;
DDCWGetString = DCWGetString;
DDCWGetDNMaxSize = DCWGetDNMaxSize;
DDCWGetStringMaxSize = DCWGetStringMaxSize;

/* vtx/entry_info.h */
DDCGetEntryInfo = DCGetEntryInfo;

/* vtx/server_info.h */
DDCGetServerName = DCGetServerName;
DDCGetConnectedAddress = DCGetConnectedAddress;
DDCSetDefaultAddress = DCSetDefaultAddress;
DDCGetDefaultAddress = DCGetDefaultAddress;
DDCGetConnTblAddresses = DCGetConnTblAddresses;
DDCGetConnectionDN = DCGetConnectionDN;

/* vtx/extensions.h */
DDCWRQXGetInfoByName = DCWRQXGetInfoByName;
DDCWRQXRequest = DCWRQXRequest;

/* vtx/schema.h */
DDCReadAttrDef = DCReadAttrDef;
DDCReadAttrDefToCB = DCReadAttrDefToCB;
DDCReadAttrDefToBuffer = DCReadAttrDefToBuffer;
DDCDefineAttribute = DCDefineAttribute;
DDCRemoveAttributeDefinition = DCRemoveAttributeDefinition;
DDCChangeAttributeDefinition = DCChangeAttributeDefinition;
DDCReadClassDefToCB = DCReadClassDefToCB;
DDCReadClassDefToBuffer = DCReadClassDefToBuffer;
DDCDefineClass = DCDefineClass;
DDCRemoveClass = DCRemoveClass;
DDCAddOptionalsToClass = DCAddOptionalsToClass;
DDCModifyClassDefinition = DCModifyClassDefinition;
DDCChangeClassDefinition2 = DCChangeClassDefinition;
DDCListContainableClassesToCB = DCListContainableClassesToCB;
DDCListContainableClassesToBuffer = DCListContainableClassesToBuffer;
DDCSchemaIsInUseLocally = DCSchemaIsInUseLocally;
DDCNewSchemaEpoch = DCNewSchemaEpoch;
DDCRequestSchemaSync = DCRequestSchemaSync;

/* vtx/changes.h */
DDCCreateEntry = DCCreateEntry;
DDCCreateEntryEx = DCCreateEntryEx;
DDCModifyEntry = DCModifyEntry;
DDCRemoveAttribute = DCRemoveAttribute;
DDCModifyRDN = DCModifyRDN;
DDCRemoveEntry = DCRemoveEntry;
DDCRemoveSubtree = DCRemoveSubtree;
DDCMutateEntry = DCMutateEntry;
DDCResendEntry = DCResendEntry;
DDCMergeEntries = DCMergeEntries;
DDCSetReplicaPointer = DCSetReplicaPointer;

/* vtx/entry_queries.h */
DDCCompareAttribute = DCCompareAttribute;
DDCCompareAttributeEx = DCCompareAttributeEx;
DDCGetPartitionEntryCount = DCGetPartitionEntryCount;
DDCGetEffectivePrivileges = DCGetEffectivePrivileges;
DDCCheckConsoleOperator = DCCheckConsoleOperator;
DDCGetSEVList = DCGetSEVList;

/* vtx/transaction.h */
DDCMultiObjectTransaction = DCMultiObjectTransaction;
DDCMultiObjectTransactionQuery = DCMultiObjectTransactionQuery;

/* vtx/trees.h */
DDCListDirectoriesToCB = DCListDirectoriesToCB;
DDCListDirectoriesToBuffer = DCListDirectoriesToBuffer;

/* vtx/list.h */
DDCListToCB = DCListToCB;
DDCListToBuffer = DCListToBuffer;
DDCResolveBaseAndPattern = DCResolveBaseAndPattern;

/* vtx/read.h */
DDCReadToCB = DCReadToCB;
DDCReadToBuffer = DCReadToBuffer;
DDCReadReferenceToCB = DCReadReferenceToCB;
DDCReadReferenceToBuffer = DCReadReferenceToBuffer;

/* vtx/streams.h */
DDCOpenStream = DCOpenStream;
DDCReadStream = DCReadStream;
DDCWriteStream = DCWriteStream;
DDCCloseStream = DCCloseStream;

/* vtx/drivers.h */
DDCSetIntegrationDriverSet = DCSetIntegrationDriverSet;
DDCGetIntegrationDriverSet = DCGetIntegrationDriverSet;
DDCSetIntegrationDriverState = DCSetIntegrationDriverState;
DDCGetIntegrationDriverState = DCGetIntegrationDriverState;
DDCReSyncDriver = DCReSyncDriver;
DDCUpdateDriverTimestamp = DCUpdateDriverTimestamp;
DDCSetReplicationFilter = DCSetReplicationFilter;
DDCGetReplicationFilter = DCGetReplicationFilter;
DDCSetIntegrationDriverFilter = DCSetIntegrationDriverFilter;
DDCGetIntegrationDriverFilter = DCGetIntegrationDriverFilter;

/* vtx/console.h */
DDCExplicitReload = DCExplicitReload;
DDCScheduleProcess = DCScheduleProcess;
DDCSkulkControl = DCSkulkControl;
DDCServerStateControl = DCServerStateControl;
DDCVersionControl = DCVersionControl;
DDCSchemaSyncControl = DCSchemaSyncControl;
DDCTransportControl = DCTransportControl;
DDCProcessControl = DCProcessControl;
DDCChangeCacheControl = DCChangeCacheControl;
DDCWriteParmControl = DCWriteParmControl;

/* vtx/bad_addresses.h */
DDCAddAddressToBAC = DCAddAddressToBAC;
DDCRemoveAddressFromBAC = DCRemoveAddressFromBAC;
DDCClearAddressConns = DCClearAddressConns;
DDCAddReferralToBAC = DCAddReferralToBAC;
DDCRemoveReferralFromBAC = DCRemoveReferralFromBAC;
DDCClearReferralConns = DCClearReferralConns;

/* vtx/resolve.h */
DDCResolveName = DCResolveName;
DDCResolveNameWithConstraint = DDCResolveWithConstraint;
DDCNameToID = DCNameToID;
DDCResolveNameToAddresses = DCGetAddressesOfEntry;

/* vtx/backup.h */
DDCBackupEntryToCB = DCBackupEntryToCB;
DDCBackupEntryWithPassToCB = DCBackupEntryWithPassToCB;
DDCRestoreEntry = DCRestoreEntry;
DDCRestoreEntryWithPass = DCRestoreEntryWithPass;

/* vtx/partitions.h */
DDCSplitPartition = DCSplitPartition;
DDCJoinPartitions = DCJoinPartitions;
DDCAbortPartitionOperation = DCAbortPartitionOperation;
DDCRepairTimeStamps = DCRepairTimeStamps;
DDCAddReplica = DCAddReplica;
DDCChangeReplicaType = DCChangeReplicaType;
DDCRemoveReplica = DCRemoveReplica;
DDCCreateOrphanPartition = DCCreateOrphanPartition;
DDCRemoveOrphanPartition = DCRemoveOrphanPartition;
DDCRequestPartitionSync = DCRequestPartitionSync;
DDCReceiveAllUpdates = DCReceiveAllUpdates;
DDCSendAllUpdates = DCSendAllUpdates;
DDCListPartitionsToCB = DCListPartitionsToCB;
DDCListPartitionsToBuffer = DCListPartitionsToBuffer;
DDCGetPartitionInfo = DCGetPartitionInfo;
DDCMoveEntry = DCMoveEntry;

/* vtx/identity.h */
DDCAddIdentity = DCAddIdentity;
DDCLoginWithStuff = DCLoginWithStuff;
DDCLoginWithOXK = DCLoginWithOXK;
DDCGetContextIdentityName = DCGetContextIdentityName;

/* vtx/login.h */
DDCLogin = DCLogin;
DDCLoginAsPublic = DCLoginAsPublic;
DDCLogout = DCLogout;
DDCSetAuthzDN = DCSetAuthzDN;
DDCConnectForIdentity = DCConnectForIdentity;
DDCAuthenticateConnection = DCAuthenticateConnection;
DDCAuthenticateConnectionWithKey = DCAuthenticateConnectionWithKey;
DDCEnsureRCTConfidentiality = DCEnsureRCTConfidentiality;
DDCGetOXKClientAPI = DCGetOXKClientAPI;

/* vtx/passwords.h */
DDCGenerateKeyPair = DCGenerateKeyPair;
DDCChangePassword = DCChangePassword;
DDCVerifyPassword = DCVerifyPassword;
DDCGetPublicKey = DCGetPublicKey;
DDCSetPublicKey = DCSetPublicKey;

/* vtx/search_expression.h */
DDCWPutSearchExp = DCWPutSearchExp;
DDCWGetSearchExp = DCWGetSearchExp;

/* vtx/search.h */
DDCSearchToCB = DCSearchToCB;
DDCSearchFromPartition = DCSearchFromPartition;

/* vtx/iterator.h */
DDCIteratorToCB = DCIteratorToCB;
